// The character map of a TrueType or OpenType file read directly: the Windows Unicode subtables,
// the full-repertoire one (platform 3, encoding 10, format 12) before the BMP one (3, 1, format 4).
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

#include "font_file.h"

namespace pvw::text::test {

struct FontFile::Face {
    std::string data;
    std::size_t format12 = 0;  // offset of the subtable, 0 when the font has none
    std::size_t format4 = 0;

    // A read past the end gives 0 instead of failing. An unreadable file therefore shows a table
    // count of 0, the constructor finds no subtable, and Glyph answers 0xFFFF.
    uint32_t U16(std::size_t at) const {
        if (at + 2 > data.size()) return 0;
        return (static_cast<unsigned char>(data[at]) << 8) |
               static_cast<unsigned char>(data[at + 1]);
    }
    uint32_t U32(std::size_t at) const { return (U16(at) << 16) | U16(at + 2); }
};

FontFile::FontFile(const char* path) : face_(std::make_unique<Face>()) {
    std::ifstream in(path, std::ios::binary);
    face_->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const Face& f = *face_;
    for (uint32_t table = 0; table < f.U16(4); ++table) {
        // Table records of 16 bytes follow a 12-byte header, so the second one starts at 28.
        const std::size_t record = 12 + 16 * table;
        if (f.data.compare(record, 4, "cmap") != 0) continue;
        const std::size_t cmap = f.U32(record + 8);
        for (uint32_t i = 0; i < f.U16(cmap + 2); ++i) {
            const std::size_t entry = cmap + 4 + 8 * i;
            if (f.U16(entry) != 3) continue;
            const std::size_t subtable = cmap + f.U32(entry + 4);
            if (f.U16(entry + 2) == 10 && f.U16(subtable) == 12) face_->format12 = subtable;
            if (f.U16(entry + 2) == 1 && f.U16(subtable) == 4) face_->format4 = subtable;
        }
    }
}

FontFile::~FontFile() = default;

WORD FontFile::Glyph(uint32_t character) const {
    const Face& f = *face_;
    // A format 12 subtable decides alone: a character in none of its groups is missing, and format
    // 4 is not consulted.
    if (f.format12 != 0) {
        for (uint32_t i = 0; i < f.U32(f.format12 + 12); ++i) {
            const std::size_t group = f.format12 + 16 + 12 * i;
            if (character >= f.U32(group) && character <= f.U32(group + 4)) {
                // Glyphs run in step with characters: in a group from 0x20 whose first glyph is 3,
                // 0x41 gives 3 + 33 = 36.
                return static_cast<WORD>(f.U32(group + 8) + (character - f.U32(group)));
            }
        }
        return 0;
    }
    if (f.format4 == 0) return 0xFFFF;
    if (character > 0xFFFF) return 0;
    const uint32_t segments = f.U16(f.format4 + 6) / 2;
    const std::size_t ends = f.format4 + 14;
    // Two padding bytes separate the end codes from the start codes: with 3 segments, ends lie at
    // +14 and starts at +22.
    const std::size_t starts = ends + 2 * segments + 2;
    const std::size_t deltas = starts + 2 * segments;
    const std::size_t ranges = deltas + 2 * segments;
    for (uint32_t i = 0; i < segments; ++i) {
        // Segments are sorted by end code, so the first one ending at or after the character is
        // the only candidate.
        if (character > f.U16(ends + 2 * i)) continue;
        const uint32_t start = f.U16(starts + 2 * i);
        if (character < start) return 0;
        const uint32_t delta = f.U16(deltas + 2 * i);
        const uint32_t range = f.U16(ranges + 2 * i);
        // The sum wraps at 16 bits: 0x41 with a delta of 0xFFE3 gives 0x24.
        if (range == 0) return static_cast<WORD>(character + delta);
        // The range offset counts bytes from its own position in the file.
        const uint32_t glyph = f.U16(ranges + 2 * i + range + 2 * (character - start));
        return glyph == 0 ? WORD{0} : static_cast<WORD>(glyph + delta);
    }
    return 0;
}

}  // namespace pvw::text::test

// Glyph indices straight from a font file's character map, to check the shaped ones against: read
// by FreeType on Linux, and by a reader of the file's cmap table of its own where FreeType is not
// at hand (the Windows build).
#ifndef PVW_TESTS_PLATFORM_TEXT_FONT_FILE_H
#define PVW_TESTS_PLATFORM_TEXT_FONT_FILE_H

#include <windows.h>

#include <cstdint>
#include <memory>

namespace pvw::text::test {

class FontFile {
  public:
    explicit FontFile(const char* path);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;
    // The glyph of a character, 0 when the font has none; 0xFFFF when the file could not be read.
    WORD Glyph(uint32_t character) const;

  private:
    struct Face;
    std::unique_ptr<Face> face_;
};

}  // namespace pvw::text::test

#endif  // PVW_TESTS_PLATFORM_TEXT_FONT_FILE_H

#include "font_realization.h"

#include <algorithm>
#include <cstdlib>

#include "font_mapping.h"
#include "installed_fonts.h"
#include "int_range.h"
#include "text_lock.h"

namespace pvw::text {

namespace {

// Sizes. Metrics are exact up to kMaxPixelHeight; larger requests (lfHeight −2147483648 among
// them) are clamped to it. Glyphs are drawn up to kMaxDrawnPixels per em: one glyph image is then
// at most a few megabytes. Larger fonts measure as usual and draw nothing.
constexpr int64_t kMaxPixelHeight = 16384;
constexpr int64_t kMaxDrawnPixels = 2048;
// A request of height 0 asks for the default size: the 16-pixel cell of the system font.
constexpr int64_t kDefaultCellHeight = 16;

int64_t RoundDivide(int64_t numerator, int64_t denominator) {
    // denominator > 0; rounds half away from zero.
    if (numerator >= 0) return (numerator + denominator / 2) / denominator;
    return -((-numerator + denominator / 2) / denominator);
}

}  // namespace

CellMetrics CellMetricsFor(const DesignMetrics& design, uint32_t ppem26, uint32_t width26,
                           int64_t cellHeight) {
    CellMetrics cell;
    const int64_t unitsTimes64 = int64_t{64} * design.unitsPerEm;
    auto scaleY = [&](int64_t value) {
        return ClampToInt(RoundDivide(value * ppem26, unitsTimes64));
    };
    auto scaleX = [&](int64_t value) {
        return ClampToInt(RoundDivide(value * width26, unitsTimes64));
    };
    cell.ascent = scaleY(design.winAscent);
    cell.descent = scaleY(design.winDescent);
    cell.height = cell.ascent + cell.descent;
    cell.internalLeading = std::max(0, cell.height - ClampToInt(RoundDivide(ppem26, 64)));
    const int cellUnits = design.winAscent + design.winDescent;
    cell.externalLeading = scaleY(
        std::max(0, design.lineGap - (cellUnits - (design.lineAscender - design.lineDescender))));
    cell.averageWidth = std::max(1, scaleX(design.averageWidth));
    cell.maximumWidth = std::max(1, scaleX(design.maximumAdvance));
    // Hinting and anti-aliasing may spill a pixel beyond the outline's box: pad by two.
    cell.inkLeft = std::min(0, scaleX(design.xMin)) - 2;
    cell.inkRight = std::max(0, scaleX(design.xMax)) + 2;
    cell.inkTop = std::min(0, cell.ascent - scaleY(design.yMax)) - 2;
    cell.inkBottom = std::max(cell.height, cell.ascent - scaleY(design.yMin)) + 2;
    cell.underlineHeight = std::max(1, scaleY(design.underlineThickness));
    cell.underlineTop = std::clamp(cell.ascent - scaleY(design.underlinePosition), 0,
                                   std::max(0, cell.height - cell.underlineHeight));
    cell.strikeoutHeight = std::max(1, scaleY(design.strikeoutThickness));
    cell.strikeoutTop = std::clamp(cell.ascent - scaleY(design.strikeoutPosition), 0,
                                   std::max(0, cell.height - cell.strikeoutHeight));
    if (cellHeight > 0 && cell.height != cellHeight) {
        cell.ascent = std::min<int>(cell.ascent, static_cast<int>(cellHeight));
        cell.descent = static_cast<int>(cellHeight) - cell.ascent;
        cell.height = static_cast<int>(cellHeight);
        cell.internalLeading = std::max(0, cell.height - ClampToInt(RoundDivide(ppem26, 64)));
        cell.inkBottom = std::max(cell.inkBottom, cell.height + 2);
    }
    return cell;
}

namespace {

// A face at a size is the same for every request with the same face, em, cell and rasterization.
struct FaceKey {
    const FaceSource* source = nullptr;
    uint32_t ppem26 = 0;
    uint32_t width26 = 0;
    int height = 0;
    Rasterization rasterization;

    bool operator==(const FaceKey&) const = default;
};
struct FaceKeys {
    static uint64_t Hash(const FaceKey& key) {
        return HashInteger(reinterpret_cast<uintptr_t>(key.source) ^ (uint64_t{key.ppem26} << 7) ^
                           (uint64_t{key.width26} << 29) ^
                           (static_cast<uint64_t>(static_cast<uint32_t>(key.height)) << 43) ^
                           (static_cast<uint64_t>(key.rasterization.mode) << 61));
    }
    static bool Same(const FaceKey& kept, const FaceKey& key) { return kept == key; }
    static FaceKey Make(const FaceKey& key) { return key; }
};
// A few dialogs' fonts; faces still in use by a font live on after they leave the cache.
constexpr size_t kKeptFaces = 16;
using FaceCache = BoundedCache<FaceKey, std::shared_ptr<SizedFace>, FaceKeys>;

// Caller holds the engine lock.
FaceCache& Faces() {
    // Created once and never destroyed, like the GDI table: text may be drawn during exit.
    static FaceCache* const faces = new FaceCache(kKeptFaces);
    return *faces;
}

}  // namespace

SizedFace::SizedFace(FaceSource* faceSource, uint32_t emHeight26, uint32_t emWidth26, bool draws,
                     Rasterization how, const CellMetrics& metrics)
    : CellMetrics(metrics),
      source(faceSource),
      ppem26(emHeight26),
      width26(emWidth26),
      rendered(draws),
      rasterization(how),
      glyphs_(faceSource, emHeight26, emWidth26, draws, how,
              CellRows{metrics.ascent, metrics.descent}) {}

const ShapedRun& SizedFace::Shape(const WCHAR* text, size_t length) {
    const std::u16string_view key(text, length);
    if (const ShapedRun* kept = shapes_.Find(key)) return *kept;
    ShapedRun run;
    {
        auto lock = EngineLock();
        ShapeText(*source, text, length, run);
    }
    int64_t width = 0;
    for (WORD glyph : run.glyphs) width += Advance(glyph);
    run.width = width;
    return shapes_.Insert(key, run);
}

std::shared_ptr<RealizedFont> RealizeFont(const LOGFONTW& request, bool stockFont) noexcept {
    std::shared_ptr<SizedFace> evicted;  // destroyed after the engine lock is released
    try {
        auto lock = EngineLock();
        std::shared_ptr<const InstalledFonts> fonts = CurrentFonts(false);
        if (fonts == nullptr || fonts->families.empty()) return nullptr;
        const FontMapping mapping = MapFont(*fonts, request, stockFont);
        const FamilyRecord& family = fonts->families[mapping.family];
        const FaceRecord& faceRecord = family.faces[mapping.face];
        FaceSource* source = SourceFor(faceRecord.file, faceRecord.index);
        if (source == nullptr) return nullptr;
        const DesignMetrics& design = source->metrics;

        // Height: negative asks for the em height, positive for the cell height (ascent plus
        // descent), in pixels. Computed in 64 bits: −2147483648 has no 32-bit negation.
        const int64_t cellUnits = design.winAscent + design.winDescent;
        int64_t ppem26 = 0;
        int64_t cellHeight = 0;
        const int64_t requested = request.lfHeight;
        if (requested < 0) {
            ppem26 = std::min(-requested, kMaxPixelHeight) * 64;
        } else {
            cellHeight = std::min(requested == 0 ? kDefaultCellHeight : requested, kMaxPixelHeight);
            ppem26 = RoundDivide(cellHeight * 64 * design.unitsPerEm, cellUnits);
        }
        if (!design.scalable) {
            ppem26 = int64_t{64} * design.unitsPerEm;  // a bitmap font has the sizes of its strikes
            cellHeight = 0;
        }
        ppem26 = std::clamp<int64_t>(ppem26, 64, kMaxPixelHeight * 64);
        int64_t width26 = ppem26;
        if (request.lfWidth != 0 && design.scalable) {
            // lfWidth asks for an average character width: scale the em horizontally.
            const int64_t width =
                std::min<int64_t>(std::abs(int64_t{request.lfWidth}), kMaxPixelHeight);
            width26 = std::clamp<int64_t>(
                RoundDivide(width * 64 * design.unitsPerEm, std::max(1, design.averageWidth)), 64,
                kMaxPixelHeight * 64);
        }
        const bool draws = ppem26 <= kMaxDrawnPixels * 64 && width26 <= kMaxDrawnPixels * 64;

        const CellMetrics cell = CellMetricsFor(design, static_cast<uint32_t>(ppem26),
                                                static_cast<uint32_t>(width26), cellHeight);
        // The gasp table is read at the whole em the size rounds to.
        const Rasterization rasterization =
            RasterizationFor(request.lfQuality, SystemSmoothing(), source->gasp,
                             static_cast<uint32_t>((ppem26 + 32) / 64));
        const FaceKey key{source, static_cast<uint32_t>(ppem26), static_cast<uint32_t>(width26),
                          cell.height, rasterization};
        FaceCache& faces = Faces();
        std::shared_ptr<SizedFace> sized;
        if (std::shared_ptr<SizedFace>* found = faces.Find(key)) {
            sized = *found;
        } else {
            sized = std::make_shared<SizedFace>(source, key.ppem26, key.width26, draws,
                                                rasterization, cell);
            evicted = sized;
            faces.Insert(key, evicted);
        }

        auto realized = std::make_shared<RealizedFont>();
        realized->face = sized;
        realized->faceName = family.name;
        realized->localeCharset = UserLocaleCharset();
        TEXTMETRICW& tm = realized->metrics;
        tm.tmHeight = sized->height;
        tm.tmAscent = sized->ascent;
        tm.tmDescent = sized->descent;
        tm.tmInternalLeading = sized->internalLeading;
        tm.tmExternalLeading = sized->externalLeading;
        tm.tmAveCharWidth = sized->averageWidth;
        tm.tmMaxCharWidth = sized->maximumWidth;
        tm.tmWeight = faceRecord.weight;
        tm.tmOverhang = 0;
        tm.tmItalic = faceRecord.italic ? 1 : 0;
        tm.tmUnderlined = request.lfUnderline ? 1 : 0;
        tm.tmStruckOut = request.lfStrikeOut ? 1 : 0;
        SetDesignTextMetrics(tm, design, family.pitchAndFamily,
                             family.fontType == TRUETYPE_FONTTYPE);
        tm.tmCharSet = mapping.charset;
        lock.unlock();
        evicted.reset();
        return realized;
    } catch (...) {
        // Out of memory: the font cannot be realized, and the calls using it fail.
    }
    return nullptr;
}

}  // namespace pvw::text

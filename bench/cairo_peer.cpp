#include "bench/cairo_peer.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GASP_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bench/preview_frame.h"

namespace pvw::bench {

namespace {

constexpr int kDpi = 96;
constexpr int kSizeValue = 70;  // "middle": a 7-point number on the sheet

struct NumberFont {
    FT_Face ftFace;
    cairo_font_face_t* face;
};

// The face the plug-in's "Arial" comes to on this system: the platform layer maps it to its
// metric-compatible Liberation Sans, found through fontconfig. Loaded once: a host keeps its fonts,
// and so does this peer.
const NumberFont& Font() {
    static const NumberFont font = [] {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
            std::string(reinterpret_cast<const char*>(family)) != "Liberation Sans") {
            throw std::runtime_error("fontconfig found no Liberation Sans");
        }
        static FT_Library library = nullptr;
        FT_Face ftFace = nullptr;
        if (FT_Init_FreeType(&library) != 0 ||
            FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &ftFace) != 0) {
            throw std::runtime_error("FreeType cannot open the font");
        }
        FcPatternDestroy(match);
        return NumberFont{ftFace, cairo_ft_font_face_create_for_ft_face(ftFace, 0)};
    }();
    return font;
}

// A design value scaled to whole pixels at emHeight pixels per em, rounded half up, as GDI scales
// a font's cell.
int ScaleToPixels(int value, int emHeight, int unitsPerEm) {
    const int64_t scaled = int64_t{value} * emHeight * 2 + unitsPerEm;
    return static_cast<int>(scaled / (int64_t{2} * unitsPerEm));
}

void SetPixelSource(cairo_t* cr, uint32_t pixel) {
    cairo_set_source_rgb(cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0,
                         (pixel & 0xFF) / 255.0);
}

void FilledRect(cairo_t* cr, Rect r, uint32_t fill, uint32_t outline) {
    // A GDI Rectangle: fill inside [left, right) × [top, bottom), a 1-pixel outline on its edge.
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    SetPixelSource(cr, fill);
    cairo_fill(cr);
    cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
    SetPixelSource(cr, outline);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

}  // namespace

PeerPicture PaintCairoPeer(int width, int height, const std::string& text, uint32_t textPixel,
                           const std::string& pngPath, std::vector<uint32_t>* pixels) {
    PeerPicture picture;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // rectangles on whole pixels, as GDI draws

    FilledRect(cr, {0, 0, width, height}, kBackgroundPixel, kBackgroundPixel);
    const Rect page = PageRect(width, height);
    FilledRect(cr, ShadowRect(page), kShadowPixel, kShadowPixel);
    FilledRect(cr, page, kPageFillPixel, kPageOutlinePixel);

    // The number font: kSizeValue / 10 points on the sheet, scaled to the page's height, in
    // whole pixels of em height as the plug-in's font record asks for.
    const int pageHeight = page.bottom - page.top;
    const double scale = static_cast<double>(pageHeight) / ((kPaperHeight / 100) * kDpi);
    int emHeight = static_cast<int>(kDpi * kSizeValue / 72.0 * scale);
    if (emHeight < 1) emHeight = 1;
    const int gap = static_cast<int>(scale * (kDpi * -0.6944444444444444));
    picture.emHeight = emHeight;

    const Rect clip = {page.left + 1, page.top + 1, page.right - 1, page.bottom - 1};
    cairo_save(cr);
    cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(cr);
    // The font's gasp table decides per size, as it does for the platform layer's default
    // quality: grey levels where it asks for them, bi-level and fully hinted elsewhere.
    const FT_Int gasp = FT_Get_Gasp(Font().ftFace, static_cast<FT_UInt>(emHeight));
    picture.grey = gasp == FT_GASP_NO_TABLE || (gasp & FT_GASP_DO_GRAY) != 0;
    cairo_font_options_t* options = cairo_font_options_create();
    if (picture.grey) {
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    } else {
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    }
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_face(cr, Font().face);
    cairo_set_font_size(cr, emHeight);
    SetPixelSource(cr, textPixel);
    // The cell as Windows measures it: the font's Windows ascent and descent each scaled to whole
    // pixels; the width is the sum of the hinted advances.
    const FT_Face ftFace = Font().ftFace;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2));
    if (os2 == nullptr) throw std::runtime_error("the number font has no OS/2 table");
    const int ascent = ScaleToPixels(os2->usWinAscent, emHeight, ftFace->units_per_EM);
    const int textHeight =
        ascent + ScaleToPixels(os2->usWinDescent, emHeight, ftFace->units_per_EM);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    const int textWidth = static_cast<int>(std::lround(extents.x_advance));
    const int columnStep = textWidth - gap;
    const int rowStep = (textHeight - gap) * 2;
    picture.textWidth = textWidth;
    picture.textHeight = textHeight;

    // Copies whose cell cannot come near the clip are skipped, with the same margin the plug-in
    // allows for ink outside a cell.
    const int margin = 2 * textHeight + 16;
    auto mayShow = [&](int x, int y) {
        return x < clip.right + margin && x + textWidth > clip.left - margin &&
               y < clip.bottom + margin && y + textHeight > clip.top - margin;
    };
    // Two interleaved grids, the second moved by half a step each way; each grid sweeps right from
    // its origin, then left, every column running down to below the page.
    if (columnStep > 0 && rowStep > 0) {
        for (int grid = 0; grid < 2; ++grid) {
            const int originX = page.left + (grid == 0 ? 0 : columnStep / 2);
            const int originY = page.top - textHeight / 2 + (grid == 0 ? 0 : rowStep / 2);
            auto column = [&](int x) {
                for (int y = originY; y < page.bottom + textWidth + 20; y += rowStep) {
                    if (!mayShow(x, y)) continue;
                    cairo_move_to(cr, x, y + ascent);
                    cairo_show_text(cr, text.c_str());
                    ++picture.copies;
                }
            };
            for (int x = originX; x < page.right + textWidth + 20; x += columnStep) column(x);
            for (int x = originX - columnStep; x > page.left - textWidth - 20; x -= columnStep) {
                column(x);
            }
        }
    }
    cairo_restore(cr);

    cairo_surface_flush(surface);
    if (!pngPath.empty()) cairo_surface_write_to_png(surface, pngPath.c_str());
    if (pixels != nullptr) {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        pixels->assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + std::ptrdiff_t{y} * stride);
            for (int x = 0; x < width; ++x) {
                (*pixels)[static_cast<std::size_t>(y) * width + x] = row[x] & 0xFFFFFF;
            }
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return picture;
}

}  // namespace pvw::bench

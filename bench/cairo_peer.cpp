#include "bench/cairo_peer.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>

namespace pvw::bench {

namespace {

constexpr int kDpi = 96;
constexpr int kPaperWidth = 11690;   // the plug-in's default sheet, thousandths of an inch
constexpr int kPaperHeight = 16533;  // (A3 upright)
constexpr int kSizeValue = 70;       // "middle": a 7-point number on the sheet

struct Rect {
    int left, top, right, bottom;
};

// The face the plug-in asks for, found the way the platform layer finds it: through fontconfig.
// Loaded once: a host keeps its fonts, and so does this peer.
cairo_font_face_t* NumberFace() {
    static cairo_font_face_t* face = [] {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Arial"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        FcChar8* file = nullptr;
        if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
            throw std::runtime_error("fontconfig found no font for Arial");
        }
        static FT_Library library = nullptr;
        FT_Face ftFace = nullptr;
        if (FT_Init_FreeType(&library) != 0 ||
            FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &ftFace) != 0) {
            throw std::runtime_error("FreeType cannot open the font");
        }
        FcPatternDestroy(match);
        return cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    }();
    return face;
}

// The page fitted into the image with the plug-in's margins (10 before, 20 after, centred across).
Rect PageRect(int width, int height) {
    const double ratio = static_cast<double>(kPaperWidth) / kPaperHeight;
    const double w = (height - 30) * ratio;
    return {static_cast<int>((width - w) * 0.5), 10, static_cast<int>((width - w) * 0.5 + w),
            height - 20};
}

void FilledRect(cairo_t* cr, Rect r, double fill, double outline) {
    // A GDI Rectangle: fill inside [left, right) × [top, bottom), a 1-pixel outline on its edge.
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_set_source_rgb(cr, fill, fill, fill);
    cairo_fill(cr);
    cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
    cairo_set_source_rgb(cr, outline, outline, outline);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

}  // namespace

int PaintCairoPeer(int width, int height, const std::string& text, PeerColour textColour,
                   const std::string& pngPath) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // rectangles on whole pixels, as GDI draws

    FilledRect(cr, {0, 0, width, height}, 254 / 255.0, 254 / 255.0);
    const Rect page = PageRect(width, height);
    FilledRect(cr, {page.left + 2, page.top + 2, page.right + 2, page.bottom + 2}, 127 / 255.0,
               127 / 255.0);
    FilledRect(cr, page, 250 / 255.0, 1 / 255.0);

    // The number font: kSizeValue / 10 points on the sheet, scaled to the page's height, in
    // whole pixels of em height as the plug-in's font record asks for.
    const int pageHeight = page.bottom - page.top;
    const double scale = static_cast<double>(pageHeight) / ((kPaperHeight / 100) * kDpi);
    int emHeight = static_cast<int>(kDpi * kSizeValue / 72.0 * scale);
    if (emHeight < 1) emHeight = 1;
    const int gap = static_cast<int>(scale * (kDpi * -0.6944444444444444));

    int copies = 0;
    cairo_save(cr);
    cairo_rectangle(cr, page.left + 1, page.top + 1, page.right - page.left - 2,
                    page.bottom - page.top - 2);
    cairo_clip(cr);
    // Glyphs in grey levels, as the platform layer renders them.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_face(cr, NumberFace());
    cairo_set_font_size(cr, emHeight);
    cairo_set_source_rgb(cr, textColour.red, textColour.green, textColour.blue);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    const int textWidth = static_cast<int>(std::lround(extents.x_advance));
    const int textHeight = static_cast<int>(std::lround(font.ascent + font.descent));
    const int ascent = static_cast<int>(std::lround(font.ascent));
    const int columnStep = textWidth - gap;
    const int rowStep = (textHeight - gap) * 2;

    // Two interleaved grids, the second moved by half a step each way; each grid sweeps right from
    // its origin, then left, every column running down to below the page.
    if (columnStep > 0 && rowStep > 0) {
        for (int grid = 0; grid < 2; ++grid) {
            const int originX = page.left + (grid == 0 ? 0 : columnStep / 2);
            const int originY = page.top - textHeight / 2 + (grid == 0 ? 0 : rowStep / 2);
            auto column = [&](int x) {
                for (int y = originY; y < page.bottom + textWidth + 20; y += rowStep) {
                    cairo_move_to(cr, x, y + ascent);
                    cairo_show_text(cr, text.c_str());
                    ++copies;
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
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return copies;
}

}  // namespace pvw::bench

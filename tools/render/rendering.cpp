/*
 * Paints the preview through the plug-in, either as one picture or as a labelled grid with one
 * cell per vocabulary word. MakeGalleryLayout picks the words for the columns and rows, and the
 * layout's methods turn them into pixel positions and a total size. RenderGallery then paints each
 * cell into a scratch bitmap, copies it to its place and draws the labels last. Single pictures
 * and cells both go through PaintInto, which throws when the plug-in reports that it painted
 * nothing.
 */
#include "tools/render/rendering.h"

#include <algorithm>

#include "tools/host/gdi_owners.h"
#include "tools/host/setting_check.h"
#include "tools/host/settings_list.h"
#include "tools/host/text_encoding.h"
#include "tools/host/vocabulary.h"
#include "tools/render/render_error.h"

namespace pvw::render {

namespace {

constexpr int kMargin = 8;            // around and between cells
constexpr int kLabelBandHeight = 24;  // column labels, above the cells
constexpr int kRowLabelWidth = 88;    // row labels, left of the cells ("littledark" fits)
// A negative height asks GDI for a character height of 14, without the internal leading that a
// positive height would include.
constexpr LONG kLabelFontHeight = -14;
constexpr COLORREF kGalleryBackground = RGB(255, 255, 255);
constexpr COLORREF kLabelColor = RGB(0, 0, 0);

GalleryAxis AxisOf(const host::SettingWords& words) { return {words.key, words.Utf8()}; }

// The gallery's words and keys are this tool's own, well-formed text.
WideString Widen(const std::string& text) {
    std::size_t errorOffset = 0;
    // The offset is required by the call but not used; text that failed to convert would become an
    // empty label or value.
    return host::Utf8ToUtf16(text, errorOffset).value_or(WideString());
}

// A font for the labels, created and deleted with the gallery, selected only while labels draw.
host::OwnedObject<HFONT> MakeLabelFont() {
    LOGFONTW request{};
    request.lfHeight = kLabelFontHeight;
    request.lfWeight = FW_NORMAL;
    request.lfCharSet = DEFAULT_CHARSET;
    const WideString face = PVW_HOST_WIDE("Arial");
    // The copy brings no terminator; the zeroed request supplies the NUL after the name.
    std::copy(face.begin(), face.end(), request.lfFaceName);
    return host::OwnedObject<HFONT>(CreateFontIndirectW(&request));
}

// Draws text centred horizontally (or from the left edge) and vertically in box, clipped to it.
void DrawLabel(HDC dc, const std::string& word, const RECT& box, bool centred) {
    const WideString text = Widen(word);
    const int length = static_cast<int>(text.size());
    SIZE extent{};
    // If measuring fails, the zero extent still gives a position inside the box, and the text is
    // drawn from there.
    if (!GetTextExtentPoint32W(dc, text.c_str(), length, &extent)) extent = SIZE{0, 0};
    const LONG boxWidth = box.right - box.left;
    const LONG boxHeight = box.bottom - box.top;
    // Text 60 wide in a box of 300 starts 120 from the left edge. Text too wide for the box starts
    // at the left edge, so that clipping cuts its end and not its beginning.
    const int x =
        centred && extent.cx < boxWidth ? box.left + (boxWidth - extent.cx) / 2 : box.left;
    const int y = extent.cy < boxHeight ? box.top + (boxHeight - extent.cy) / 2 : box.top;
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &box, text.c_str(), static_cast<UINT>(length), nullptr);
}

// Puts the cell's words first and drops base settings with the same key, so each of those keys has
// one value, the gallery's. Base settings with other keys keep their order.
std::vector<Setting> CellSettings(const std::vector<Setting>& base,
                                  const std::vector<Setting>& words) {
    std::vector<Setting> settings = words;
    for (const Setting& setting : base) {
        const bool overridden = std::any_of(words.begin(), words.end(), [&](const Setting& word) {
            return word.key == setting.key;
        });
        if (!overridden) settings.push_back(setting);
    }
    return settings;
}

// The settings of one cell's own words: the column's, and the row's where there are rows.
std::vector<Setting> CellWords(const GalleryLayout& layout, int row, int column) {
    std::vector<Setting> words{{layout.columns.key, Widen(layout.columns.words[column])}};
    if (layout.rows) words.push_back({layout.rows->key, Widen(layout.rows->words[row])});
    return words;
}

// Gives "key=word", or "key=word, key=word" in a gallery with rows, to name the failing cell in
// PaintInto's message.
std::string Describe(const std::vector<Setting>& words) {
    std::string text;
    for (const Setting& word : words) {
        if (!text.empty()) text += ", ";
        text += host::Utf8Of(word.key) + "=" + host::Utf8Of(word.value);
    }
    return text;
}

// The text in what follows "painted nothing" directly, so it has to bring its own leading space or
// be empty.
void PaintInto(const host::PreviewObject& object, const std::vector<Setting>& settings,
               host::HostBitmap& canvas, const std::string& what) {
    const host::SettingsList list(settings);
    if (object.Paint(list, canvas.dc()) == 0) {
        throw RenderError(ExitStatus::NothingPainted,
                          "the plug-in painted nothing" + what +
                              ": PVW_PaintImage returned 0 (no usable setting)");
    }
}

}  // namespace

// With row labels and cells 300 wide, column 0 starts at 8 + 88 = 96 and column 1 at 96 + 308 =
// 404.
int GalleryLayout::CellLeft(int column) const {
    return kMargin + rowLabelWidth + column * (cell.width + kMargin);
}

// With cells 200 high, row 0 starts at 8 + 24 = 32 and row 1 at 32 + 208 = 240.
int GalleryLayout::CellTop(int row) const {
    return kMargin + kLabelBandHeight + row * (cell.height + kMargin);
}

// Each cell counts with the margin to its right, which also leaves one at the picture's edge: two
// columns 300 wide beside row labels make 96 + 2 * 308 = 712. The sum is long long so that it can
// be checked before it becomes a bitmap size.
long long GalleryLayout::TotalWidth() const {
    return kMargin + rowLabelWidth +
           static_cast<long long>(columnCount()) * (static_cast<long long>(cell.width) + kMargin);
}

long long GalleryLayout::TotalHeight() const {
    return kMargin + kLabelBandHeight +
           static_cast<long long>(rowCount()) * (static_cast<long long>(cell.height) + kMargin);
}

// Only All sets rows and makes room for their labels. A new kind needs a case here, because
// CellWords indexes the words of columns.
GalleryLayout MakeGalleryLayout(GalleryKind kind, ImageSize cell) {
    GalleryLayout layout;
    layout.cell = cell;
    switch (kind) {
        case GalleryKind::Colour:
            layout.columns = AxisOf(host::kColourWords);
            break;
        case GalleryKind::Density:
            layout.columns = AxisOf(host::kDensityWords);
            break;
        case GalleryKind::Size:
            layout.columns = AxisOf(host::kSizeWords);
            break;
        case GalleryKind::All:
            layout.columns = AxisOf(host::kColourWords);
            layout.rows = AxisOf(host::kDensityWords);
            layout.rowLabelWidth = kRowLabelWidth;
            break;
    }
    return layout;
}

std::unique_ptr<host::HostBitmap> RenderPreview(const host::PluginLibrary& library, ImageSize image,
                                                const std::vector<Setting>& settings) {
    auto canvas = std::make_unique<host::HostBitmap>(image.width, image.height);
    const host::PreviewObject object(library);
    PaintInto(object, settings, *canvas, "");
    return canvas;
}

std::unique_ptr<host::HostBitmap> RenderGallery(const host::PluginLibrary& library,
                                                const GalleryLayout& layout,
                                                const std::vector<Setting>& settings) {
    // The casts keep the totals only if they fit an int, so the size has to be checked, as
    // CheckPictureSize does, before this call.
    auto gallery = std::make_unique<host::HostBitmap>(static_cast<int>(layout.TotalWidth()),
                                                      static_cast<int>(layout.TotalHeight()));
    gallery->Fill(kGalleryBackground);
    host::HostBitmap cell(layout.cell.width, layout.cell.height);
    const host::PreviewObject object(library);
    for (int row = 0; row < layout.rowCount(); ++row) {
        for (int column = 0; column < layout.columnCount(); ++column) {
            const std::vector<Setting> words = CellWords(layout, row, column);
            PaintInto(object, CellSettings(settings, words), cell, " for " + Describe(words));
            // The cell bitmap is used again for the next cell, so its picture has to be copied out
            // before the loop goes on.
            BitBlt(gallery->dc(), layout.CellLeft(column), layout.CellTop(row), layout.cell.width,
                   layout.cell.height, cell.dc(), 0, 0, SRCCOPY);
        }
    }

    const host::OwnedObject<HFONT> font = MakeLabelFont();
    HDC dc = gallery->dc();
    // Declared after font, so it is destroyed first: GDI does not delete a font that is still
    // selected into a device context. Without a font the labels use the one the context already
    // has.
    host::ObjectSelection fontSelection;
    if (font) fontSelection = host::ObjectSelection(dc, font.get());
    // In the default opaque mode GDI would fill the area behind each label with the context's
    // background colour.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kLabelColor);
    for (int column = 0; column < layout.columnCount(); ++column) {
        const RECT box{layout.CellLeft(column), kMargin,
                       layout.CellLeft(column) + layout.cell.width, kMargin + kLabelBandHeight};
        DrawLabel(dc, layout.columns.words[column], box, true);
    }
    if (layout.rows) {
        for (int row = 0; row < layout.rowCount(); ++row) {
            // The right edge, 8 + 88 - 8 = 88, leaves one margin free before the first cell at 96.
            const RECT box{kMargin, layout.CellTop(row), kMargin + layout.rowLabelWidth - kMargin,
                           layout.CellTop(row) + layout.cell.height};
            DrawLabel(dc, layout.rows->words[row], box, false);
        }
    }
    return gallery;
}

// A setting whose key the gallery varies gives no warning, since CellSettings drops it. The layout
// needs at least one word on each axis it uses, because word 0 is read.
std::vector<std::string> GalleryWarnings(const GalleryLayout& layout,
                                         const std::vector<Setting>& settings) {
    // Every cell puts words the preview knows in place of the gallery's keys and keeps the other
    // settings: what the first cell is painted with warns as every cell would.
    return host::SettingWarnings(CellSettings(settings, CellWords(layout, 0, 0)));
}

}  // namespace pvw::render

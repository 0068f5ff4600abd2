// What pvw-render paints: one preview, or a gallery of previews over the words of a setting.
#ifndef PVW_TOOLS_RENDER_RENDERING_H
#define PVW_TOOLS_RENDER_RENDERING_H

#include <memory>
#include <string>
#include <vector>

#include "tools/host/host_bitmap.h"
#include "tools/host/plugin_library.h"
#include "tools/render/render_arguments.h"

namespace pvw::render {

// One axis of a gallery: a setting and the words it is shown with.
struct GalleryAxis {
    WideString key;
    std::vector<std::string> words;
};

// Where everything of a gallery goes. Cells have the size of one preview; column labels sit in a
// band above the cells, row labels (only when there are two axes) in a band to their left.
struct GalleryLayout {
    GalleryAxis columns;
    std::optional<GalleryAxis> rows;  // absent: a single row
    ImageSize cell;
    int rowLabelWidth = 0;

    int columnCount() const { return static_cast<int>(columns.words.size()); }
    int rowCount() const { return rows ? static_cast<int>(rows->words.size()) : 1; }
    int CellLeft(int column) const;
    int CellTop(int row) const;
    // Sides in 64 bits: a large cell times many words must be checked before it is used as int.
    long long TotalWidth() const;
    long long TotalHeight() const;
};

GalleryLayout MakeGalleryLayout(GalleryKind kind, ImageSize cell);

// Paints one preview of the given size with the settings, in their order. Throws a RenderError
// (NothingPainted) when PVW_PaintImage returns 0.
std::unique_ptr<host::HostBitmap> RenderPreview(const host::PluginLibrary& library, ImageSize image,
                                                const std::vector<Setting>& settings);

// Paints every cell of the layout with one preview object, as a dialog repaints: the cell's words
// first, then the other settings without the gallery's keys. Labels are drawn with GDI text calls.
std::unique_ptr<host::HostBitmap> RenderGallery(const host::PluginLibrary& library,
                                                const GalleryLayout& layout,
                                                const std::vector<Setting>& settings);

// The warnings of host::SettingWarnings for the settings the gallery's cells are painted with:
// the gallery's own keys are its words, not the arguments'.
std::vector<std::string> GalleryWarnings(const GalleryLayout& layout,
                                         const std::vector<Setting>& settings);

}  // namespace pvw::render

#endif  // PVW_TOOLS_RENDER_RENDERING_H

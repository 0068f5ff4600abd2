#include "preview/number_color.h"

#include "include/pvwpreview.h"
#include "preview/preview_image.h"
#include "preview/text/wide.h"

const WordTable ColorTable = {
    {PVW_COLOR_BLACK, 0x010101},  // not 0x000000: unknown words give pure black
    {PVW_COLOR_RED, 0xFF0000},   {PVW_COLOR_GREEN, 0x00FF00},   {PVW_COLOR_BLUE, 0x0000FF},
    {PVW_COLOR_CYAN, 0x00FFFF},  {PVW_COLOR_MAGENTA, 0xFF00FF}, {PVW_COLOR_YELLOW, 0xFFFF00},
};

const WordTable DensityTable = {
    {PVW_DENSITY_LIGHT, 40},
    {PVW_DENSITY_MIDDLE, 60},
    {PVW_DENSITY_LITTLEDARK, 80},
    {PVW_DENSITY_DARK, 100},
};

namespace {

// Only the low 8 bits of the mix are kept. With the table's densities the mix lies in 0..255
// anyway; it is formed in 64 bits so that any density a caller passes stays defined.
std::uint32_t BlendChannel(std::int32_t value, std::int32_t density) noexcept {
    const std::int64_t mixed = ((static_cast<std::int64_t>(value) - 250) * density + 25000) / 100;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(mixed) & 0xFFu);
}

}  // namespace

COLORREF BlendNumberColor(std::int32_t base, std::int32_t density) noexcept {
    const std::uint32_t red = BlendChannel((base >> 16) & 0xFF, density);
    const std::uint32_t green = BlendChannel((base >> 8) & 0xFF, density);
    const std::uint32_t blue = BlendChannel(base & 0xFF, density);
    return static_cast<COLORREF>(red + green * 0x100u + blue * 0x10000u);
}

COLORREF PreviewImage::GetNumberColor() {
    WideString colorWord = GetParameter(PVW_KEY_SECRETNUMBERING_COLOR);
    if (colorWord.empty()) colorWord = PVW_COLOR_BLACK;
    WideString densityWord = GetParameter(PVW_KEY_SECRETNUMBERING_DENSITY);
    if (densityWord.empty()) densityWord = PVW_DENSITY_MIDDLE;

    const auto color = ColorTable.find(colorWord);
    const auto density = DensityTable.find(densityWord);
    if (color == ColorTable.end() || density == DensityTable.end()) return 0x000000;
    return BlendNumberColor(color->second, density->second);
}

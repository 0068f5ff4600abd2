#include "preview/number_color.h"

#include "preview/preview_image.h"
#include "preview/text/wide.h"

const WordTable ColorTable = {
    {PVW_WIDE("black"), 0x010101},  // not 0x000000: unknown words give pure black
    {PVW_WIDE("red"), 0xFF0000},   {PVW_WIDE("green"), 0x00FF00},   {PVW_WIDE("blue"), 0x0000FF},
    {PVW_WIDE("cyan"), 0x00FFFF},  {PVW_WIDE("magenta"), 0xFF00FF}, {PVW_WIDE("yellow"), 0xFFFF00},
};

const WordTable DensityTable = {
    {PVW_WIDE("light"), 40},
    {PVW_WIDE("middle"), 60},
    {PVW_WIDE("littledark"), 80},
    {PVW_WIDE("dark"), 100},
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
    WideString colorWord = GetParameter(PVW_WIDE("secretnumbering_color"));
    if (colorWord.empty()) colorWord = PVW_WIDE("black");
    WideString densityWord = GetParameter(PVW_WIDE("secretnumbering_density"));
    if (densityWord.empty()) densityWord = PVW_WIDE("middle");

    const auto color = ColorTable.find(colorWord);
    const auto density = DensityTable.find(densityWord);
    if (color == ColorTable.end() || density == DensityTable.end()) return 0x000000;
    return BlendNumberColor(color->second, density->second);
}

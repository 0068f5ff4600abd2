/*
 * Turns the host's bitmap into a plain array of pixels and judges what a paint left in it. A test
 * clears the bitmap, lets the plug-in paint, reads the result and passes it to Classify with two
 * reference pictures, one numbered and one not. Nothing is kept between calls, so the references
 * must come from the same bitmap size and the same settings apart from the number.
 */
#include "tests/containment/containment_support.h"

#include <algorithm>
#include <stdexcept>

namespace containment {

namespace {

constexpr std::uint32_t kBackground = 0xFEFEFE;

}  // namespace

HostBitmap::HostBitmap(int width, int height) : test_support::HostBitmap(width, height) {
    if (!valid()) throw std::runtime_error("cannot make the host bitmap");
    Clear();
}

Picture HostBitmap::Read() const {
    Picture picture;
    picture.width = width();
    picture.height = height();
    picture.pixels.reserve(static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()));
    for (int y = 0; y < height(); ++y) {
        for (int x = 0; x < width(); ++x) picture.pixels.push_back(PixelOf(At(x, y)));
    }
    return picture;
}

const char* NameOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Complete:
            return "complete";
        case Outcome::PartlyNumbered:
            return "partly numbered";
        case Outcome::Unnumbered:
            return "unnumbered";
        case Outcome::BackgroundOnly:
            return "background only";
        case Outcome::Untouched:
            return "untouched";
        case Outcome::Uniform:
            return "uniform";
        case Outcome::Other:
            return "other";
    }
    return "?";
}

Outcome Classify(const Picture& picture, const Picture& complete, const Picture& unnumbered) {
    const auto all = [&](std::uint32_t colour) {
        return std::all_of(picture.pixels.begin(), picture.pixels.end(),
                           [colour](std::uint32_t pixel) { return pixel == colour; });
    };
    // The order of the tests matters: exact matches come before the pixel-by-pixel mix, which they
    // would also pass, and the single named colours come before Uniform. A picture without pixels
    // counts as Untouched, since a test over no pixels is true.
    if (all(HostBitmap::kUntouched)) return Outcome::Untouched;
    if (picture == complete) return Outcome::Complete;
    if (picture == unnumbered) return Outcome::Unnumbered;
    if (all(kBackground)) return Outcome::BackgroundOnly;
    // The copies of the number never overlap (they are a gap apart), so a picture with some copies
    // missing has, at every pixel, either the numbered or the unnumbered colour.
    bool subset = picture.pixels.size() == complete.pixels.size() &&
                  complete.pixels.size() == unnumbered.pixels.size();
    // Equal sizes keep the indexing in range, and the first pixel that matches neither reference
    // ends the loop.
    for (std::size_t i = 0; subset && i < picture.pixels.size(); ++i) {
        subset =
            picture.pixels[i] == complete.pixels[i] || picture.pixels[i] == unnumbered.pixels[i];
    }
    if (subset) return Outcome::PartlyNumbered;
    if (!picture.pixels.empty() && all(picture.pixels.front())) return Outcome::Uniform;
    return Outcome::Other;
}

std::uint32_t DarkestInk(const Picture& picture, const Picture& unnumbered) {
    const auto weight = [](std::uint32_t pixel) {
        return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    };
    std::uint32_t darkest = 0xFFFFFF;
    for (std::size_t i = 0; i < picture.pixels.size() && i < unnumbered.pixels.size(); ++i) {
        const std::uint32_t pixel = picture.pixels[i];
        // Compares channel sums, not raw values: 0x404040 (192) is darker than 0x0000FF (255)
        // although its number is larger. On a tie the earlier pixel stays.
        if (pixel != unnumbered.pixels[i] && weight(pixel) < weight(darkest)) darkest = pixel;
    }
    return darkest;
}

}  // namespace containment

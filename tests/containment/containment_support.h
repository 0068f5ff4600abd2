// What the containment tests share: the host's side from the shared test support (the plug-in
// loaded by path, a settings list laid out as the host lays it out, the live GDI object counts), a
// host bitmap read as a picture, and the pictures the tests compare against.
#ifndef PVW_TESTS_CONTAINMENT_CONTAINMENT_SUPPORT_H
#define PVW_TESTS_CONTAINMENT_CONTAINMENT_SUPPORT_H

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "tests/support/gdi_counts.h"
#include "tests/support/host_bitmap.h"
#include "tests/support/loaded_plugin.h"

namespace containment {

using test_support::Text;
using Plugin = test_support::LoadedPlugin;
using SettingsList = test_support::HostSettings;
using test_support::GdiCounts;
using test_support::PixelOf;

// Pixels as 0x00RRGGBB, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    bool operator==(const Picture&) const = default;
};

// A 32-bit top-down DIB section selected into a memory DC, as a settings dialog hands it over.
class HostBitmap : public test_support::HostBitmap {
  public:
    static constexpr std::uint32_t kUntouched = 0x123456;  // no colour the preview ever draws

    // Throws std::runtime_error if the bitmap cannot be made.
    HostBitmap(int width, int height);

    // Sets every pixel to kUntouched, so that a paint that copies nothing shows as such.
    void Clear() { Fill(test_support::ColorOf(kUntouched)); }
    Picture Read() const;
};

// One fresh object's paint of the list into a new host bitmap of that size; the paint must succeed.
inline Picture PaintOnce(const Plugin& plugin, const SettingsList& list, int width, int height) {
    HostBitmap host(width, height);
    PreviewImage* object = plugin.Create();
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(plugin.Paint(object, list.head(), host.dc()), 1);
    plugin.Release(object);
    return host.Read();
}

// What a paint left in the host's bitmap, judged against the complete picture and the same picture
// without the numbering (same settings, no number text).
enum class Outcome {
    Complete,        // exactly the complete picture
    PartlyNumbered,  // the frame complete, some copies of the number missing
    Unnumbered,      // the frame complete, no numbering at all
    BackgroundOnly,  // the near-white background over the whole image, nothing else
    Untouched,       // nothing copied into the host's bitmap
    Uniform,         // one colour over the whole image, but not one of the above
    Other,           // none of these
};
const char* NameOf(Outcome outcome);

Outcome Classify(const Picture& picture, const Picture& complete, const Picture& unnumbered);

// The darkest of the pixels where picture differs from the unnumbered one (the ink of the number),
// by the sum of the channels; 0xFFFFFF when there are none.
std::uint32_t DarkestInk(const Picture& picture, const Picture& unnumbered);

}  // namespace containment

#endif  // PVW_TESTS_CONTAINMENT_CONTAINMENT_SUPPORT_H

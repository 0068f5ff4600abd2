// What the containment tests share: the plug-in loaded by path as a host loads it, a host bitmap
// whose pixels are read straight from memory, a settings list laid out as the host lays it out, the
// platform's live GDI object counts, and the pictures the tests compare against.
#ifndef PVW_TESTS_CONTAINMENT_CONTAINMENT_SUPPORT_H
#define PVW_TESTS_CONTAINMENT_CONTAINMENT_SUPPORT_H

#include <windows.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace containment {

using Text = std::basic_string<WCHAR>;

// The host's list node: three pointers, as the plug-in reads it.
struct ParameterEntry {
    const WCHAR* key;
    const WCHAR* value;
    ParameterEntry* next;
};

// The plug-in, loaded once per process on the calling thread (the thread that gets the fault
// translator) and never unloaded.
class Plugin {
  public:
    static const Plugin& Load(const char* path);

    void* Create() const { return create_(); }
    int Paint(void* object, const ParameterEntry* list, HDC target) const {
        return paint_(object, list, target);
    }
    void Release(void* object) const { release_(object); }

  private:
    explicit Plugin(const char* path);
    void* (*create_)() = nullptr;
    int (*paint_)(void*, const ParameterEntry*, HDC) = nullptr;
    void (*release_)(void*) = nullptr;
};

// A settings list; node pointers stay valid as nodes are added.
class SettingsList {
  public:
    SettingsList() = default;
    SettingsList(std::initializer_list<std::pair<Text, Text>> settings);
    SettingsList(const SettingsList&) = delete;
    SettingsList& operator=(const SettingsList&) = delete;

    // Appends a node with copies of key and value.
    void Add(const Text& key, const Text& value);
    // Appends a node whose pointers are used as they are.
    void AddRaw(const WCHAR* key, const WCHAR* value);
    // The first count nodes only, as a separate list.
    std::vector<std::pair<Text, Text>> Prefix(std::size_t count) const;

    const ParameterEntry* head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }
    std::size_t size() const { return nodes_.size(); }

  private:
    std::deque<Text> strings_;
    std::deque<ParameterEntry> nodes_;
};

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

// 0x00RRGGBB of a COLORREF (0x00BBGGRR).
constexpr std::uint32_t PixelOf(COLORREF color) {
    return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

// A 32-bit top-down DIB section selected into a memory DC, as a settings dialog hands it over.
class HostBitmap {
  public:
    static constexpr std::uint32_t kUntouched = 0x123456;  // no colour the preview ever draws

    HostBitmap(int width, int height);
    ~HostBitmap();
    HostBitmap(const HostBitmap&) = delete;
    HostBitmap& operator=(const HostBitmap&) = delete;

    HDC dc() const { return dc_; }
    // Sets every pixel to kUntouched, so that a paint that copies nothing shows as such.
    void Clear();
    Picture Read() const;

  private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ displaced_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

// Live GDI objects by kind and live device contexts.
struct GdiCounts {
    UINT pens, brushes, bitmaps, regions, fonts, deviceContexts;
    static GdiCounts Now();
    bool operator==(const GdiCounts&) const = default;
};
std::ostream& operator<<(std::ostream& out, const GdiCounts& counts);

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

// Key and value strings from narrow ASCII text.
Text Wide(const char* text);

}  // namespace containment

#endif  // PVW_TESTS_CONTAINMENT_CONTAINMENT_SUPPORT_H

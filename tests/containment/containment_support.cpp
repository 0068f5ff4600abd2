#include "tests/containment/containment_support.h"

#include <dlfcn.h>
#include <pvw_diagnostics.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace containment {

namespace {

template <typename Function>
Function Resolve(void* library, const char* name) {
    void* address = dlsym(library, name);
    if (address == nullptr) throw std::runtime_error(std::string("no export ") + name);
    return reinterpret_cast<Function>(address);
}

constexpr std::uint32_t kBackground = 0xFEFEFE;

}  // namespace

Plugin::Plugin(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(std::string("cannot load ") + dlerror());
    create_ = Resolve<void* (*)()>(library, "PVW_CreateObject");
    paint_ = Resolve<int (*)(void*, const ParameterEntry*, HDC)>(library, "PVW_PaintImage");
    release_ = Resolve<void (*)(void*)>(library, "PVW_ReleaseObject");
}

const Plugin& Plugin::Load(const char* path) {
    // Loaded for good: unloading would restore the host's fault handlers under a running test.
    static std::map<std::string, std::unique_ptr<Plugin>> loaded;
    auto& slot = loaded[path];
    if (!slot) slot.reset(new Plugin(path));
    return *slot;
}

SettingsList::SettingsList(std::initializer_list<std::pair<Text, Text>> settings) {
    for (const auto& [key, value] : settings) Add(key, value);
}

void SettingsList::Add(const Text& key, const Text& value) {
    strings_.push_back(key);
    const WCHAR* keyText = strings_.back().c_str();
    strings_.push_back(value);
    AddRaw(keyText, strings_.back().c_str());
}

void SettingsList::AddRaw(const WCHAR* key, const WCHAR* value) {
    nodes_.push_back(ParameterEntry{key, value, nullptr});
    if (nodes_.size() > 1) nodes_[nodes_.size() - 2].next = &nodes_.back();
}

std::vector<std::pair<Text, Text>> SettingsList::Prefix(std::size_t count) const {
    std::vector<std::pair<Text, Text>> pairs;
    for (std::size_t i = 0; i < count && i < nodes_.size(); ++i) {
        pairs.emplace_back(nodes_[i].key, nodes_[i].value);
    }
    return pairs;
}

HostBitmap::HostBitmap(int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc_ == nullptr || bitmap_ == nullptr || bits == nullptr) {
        throw std::runtime_error("cannot make the host bitmap");
    }
    bits_ = static_cast<std::uint32_t*>(bits);
    displaced_ = SelectObject(dc_, bitmap_);
    Clear();
}

HostBitmap::~HostBitmap() {
    SelectObject(dc_, displaced_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

void HostBitmap::Clear() {
    GdiFlush();
    std::fill(bits_, bits_ + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
              kUntouched);
}

Picture HostBitmap::Read() const {
    GdiFlush();
    Picture picture;
    picture.width = width_;
    picture.height = height_;
    picture.pixels.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (std::size_t i = 0; i < static_cast<std::size_t>(width_) * height_; ++i) {
        picture.pixels.push_back(bits_[i] & 0xFFFFFFu);
    }
    return picture;
}

GdiCounts GdiCounts::Now() {
    return GdiCounts{PvwLiveGdiObjectCount(OBJ_PEN),    PvwLiveGdiObjectCount(OBJ_BRUSH),
                     PvwLiveGdiObjectCount(OBJ_BITMAP), PvwLiveGdiObjectCount(OBJ_REGION),
                     PvwLiveGdiObjectCount(OBJ_FONT),   PvwLiveDeviceContextCount()};
}

std::ostream& operator<<(std::ostream& out, const GdiCounts& counts) {
    return out << "{pens " << counts.pens << ", brushes " << counts.brushes << ", bitmaps "
               << counts.bitmaps << ", regions " << counts.regions << ", fonts " << counts.fonts
               << ", DCs " << counts.deviceContexts << "}";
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
    if (all(HostBitmap::kUntouched)) return Outcome::Untouched;
    if (picture == complete) return Outcome::Complete;
    if (picture == unnumbered) return Outcome::Unnumbered;
    if (all(kBackground)) return Outcome::BackgroundOnly;
    // The copies of the number never overlap (they are a gap apart), so a picture with some copies
    // missing has, at every pixel, either the numbered or the unnumbered colour.
    bool subset = picture.pixels.size() == complete.pixels.size() &&
                  complete.pixels.size() == unnumbered.pixels.size();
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
        if (pixel != unnumbered.pixels[i] && weight(pixel) < weight(darkest)) darkest = pixel;
    }
    return darkest;
}

Text Wide(const char* text) {
    Text wide;
    for (; *text != 0; ++text)
        wide.push_back(static_cast<WCHAR>(static_cast<unsigned char>(*text)));
    return wide;
}

}  // namespace containment

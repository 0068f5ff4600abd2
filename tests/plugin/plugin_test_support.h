// Shared pieces of the plug-in's unit tests: a host-like canvas whose pixels the test reads from
// memory, an object that exposes the preview's canvas, and a scoped environment change (the
// platform layer reads the user's locale and UI language from the environment at every call).
#ifndef PVW_TESTS_PLUGIN_TEST_SUPPORT_H
#define PVW_TESTS_PLUGIN_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <pvw_diagnostics.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/parameters.h"
#include "preview/preview_image.h"

namespace plugin_test {

// A memory DC with a top-down 32-bit DIB section selected, as a host hands it to the plug-in.
class HostCanvas {
  public:
    HostCanvas(int width, int height, COLORREF fill = RGB(12, 34, 56))
        : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<std::uint32_t*>(bits);
        displaced_ = SelectObject(dc_, bitmap_);
        if (bits_ != nullptr) {
            const std::uint32_t pixel = PixelOf(fill);
            for (int i = 0; i < width * height; ++i) bits_[i] = pixel;
        }
    }
    ~HostCanvas() {
        SelectObject(dc_, displaced_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HostCanvas(const HostCanvas&) = delete;
    HostCanvas& operator=(const HostCanvas&) = delete;

    HDC dc() const { return dc_; }
    bool valid() const { return dc_ != nullptr && bits_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    COLORREF At(int x, int y) const {
        GdiFlush();
        const std::uint32_t pixel = bits_[static_cast<std::size_t>(y) * width_ + x];
        return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
    }

  private:
    static std::uint32_t PixelOf(COLORREF color) {
        return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    }
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    HGDIOBJ displaced_ = nullptr;
};

// A preview object whose canvas and settings the test can reach.
class OpenPreview : public PreviewImage {
  public:
    using PreviewImage::canvasBitmap;
    using PreviewImage::canvasDC;
    using PreviewImage::parameters;
};

// The settings as a host would pass them: nodes and strings that live as long as the list.
class SettingsList {
  public:
    SettingsList() = default;
    SettingsList(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs) {
        for (const auto& [key, value] : pairs) Add(key, value);
    }
    // Null key or value pointers are kept as null in the node.
    void Add(const char16_t* key, const char16_t* value) {
        keys_.push_back(key != nullptr ? std::optional<WideString>(key) : std::nullopt);
        values_.push_back(value != nullptr ? std::optional<WideString>(value) : std::nullopt);
    }
    // The list head; valid until the next Add.
    const ParameterEntry* Head() {
        nodes_.assign(keys_.size(), ParameterEntry{nullptr, nullptr, nullptr});
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i].key = keys_[i] ? keys_[i]->c_str() : nullptr;
            nodes_[i].value = values_[i] ? values_[i]->c_str() : nullptr;
            nodes_[i].next = i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr;
        }
        return nodes_.empty() ? nullptr : nodes_.data();
    }
    ParameterMap Map() {
        ParameterMap map;
        BuildParameterMap(Head(), map);
        return map;
    }

  private:
    std::vector<std::optional<WideString>> keys_;
    std::vector<std::optional<WideString>> values_;
    std::vector<ParameterEntry> nodes_;
};

// Sets (or, with null, unsets) an environment variable for the scope.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name); old != nullptr) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Live GDI objects of every kind the preview makes, and live device contexts.
struct GdiCounts {
    UINT pens, brushes, bitmaps, regions, fonts, dcs;
    static GdiCounts Now() {
        return {PvwLiveGdiObjectCount(OBJ_PEN),    PvwLiveGdiObjectCount(OBJ_BRUSH),
                PvwLiveGdiObjectCount(OBJ_BITMAP), PvwLiveGdiObjectCount(OBJ_REGION),
                PvwLiveGdiObjectCount(OBJ_FONT),   PvwLiveDeviceContextCount()};
    }
    bool operator==(const GdiCounts&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const GdiCounts& c) {
    return out << "{pens " << c.pens << ", brushes " << c.brushes << ", bitmaps " << c.bitmaps
               << ", regions " << c.regions << ", fonts " << c.fonts << ", dcs " << c.dcs << "}";
}

inline std::string Narrow(const WideString& text) { return std::string(text.begin(), text.end()); }

}  // namespace plugin_test

#endif  // PVW_TESTS_PLUGIN_TEST_SUPPORT_H

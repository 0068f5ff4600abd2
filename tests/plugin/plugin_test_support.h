// Shared pieces of the plug-in's unit tests: a host-like canvas whose pixels the test reads from
// memory, an object that exposes the preview's canvas, and the plug-in's own settings list; with
// the scoped environment change and the live GDI counts of the shared test support.
#ifndef PVW_TESTS_PLUGIN_TEST_SUPPORT_H
#define PVW_TESTS_PLUGIN_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/parameters.h"
#include "preview/preview_image.h"
#include "tests/support/environment.h"
#include "tests/support/gdi_counts.h"
#include "tests/support/host_bitmap.h"

namespace plugin_test {

using test_support::GdiCounts;
using test_support::ScopedEnvironment;

// A memory DC with a top-down 32-bit DIB section selected, as a host hands it to the plug-in,
// filled with a colour of the test's choosing.
class HostCanvas : public test_support::HostBitmap {
  public:
    HostCanvas(int width, int height, COLORREF fill = RGB(12, 34, 56)) : HostBitmap(width, height) {
        Fill(fill);
    }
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

inline std::string Narrow(const WideString& text) { return std::string(text.begin(), text.end()); }

}  // namespace plugin_test

#endif  // PVW_TESTS_PLUGIN_TEST_SUPPORT_H

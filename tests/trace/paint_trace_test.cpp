// Golden call records of the plug-in's paint: the library loaded by path as a host loads it, one
// paint of a fresh object into a host bitmap and its release, recorded in module-call scope and
// compared with a reviewed file in golden/. The record holds every call the plug-in makes into the
// Windows API with the arguments that matter, so a slip in a constant, a rounding, a flag, an order
// or a failure branch shows as a changed line even where no pixel changes.
#include <gtest/gtest.h>
#include <pvw_trace.h>
#include <windows.h>

#include <deque>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fonts/fixture_fonts.h"
#include "tests/support/environment.h"
#include "tests/support/host_bitmap.h"
#include "tests/support/loaded_plugin.h"
#include "tests/trace/golden_trace.h"

namespace {

using test_support::HostBitmap;
using test_support::LoadedPlugin;
using test_support::ScopedEnvironment;

struct Failure {
    const char* function;
    UINT skip;
    UINT count;
};

struct PaintCase {
    const char* name;
    int width;
    int height;
    std::vector<std::pair<std::u16string, std::u16string>> settings;
    // Locale variables for the case; those not named are unset (LANG stays en_US.UTF-8).
    std::vector<std::pair<const char*, const char*>> environment;
    std::vector<Failure> failures;
};

// Named in test listings by the case, not by its bytes (which change from build to build).
void PrintTo(const PaintCase& c, std::ostream* out) { *out << c.name; }

// A business card (85 × 55 mm) on a small canvas keeps the text large and the record short.
const std::vector<std::pair<std::u16string, std::u16string>> kCard = {
    {u"secretnumbering_number", u"0012345"},
    {u"documentsize_x", u"8500"},
    {u"documentsize_y", u"5500"},
};

std::vector<std::pair<std::u16string, std::u16string>> Card(
    std::vector<std::pair<std::u16string, std::u16string>> more) {
    std::vector<std::pair<std::u16string, std::u16string>> settings = kCard;
    settings.insert(settings.end(), more.begin(), more.end());
    return settings;
}

const PaintCase kCases[] = {
    {"default", 120, 90, {{u"secretnumbering_number", u"0012345"}}, {}, {}},
    {"landscape_a4",
     120,
     90,
     {{u"secretnumbering_number", u"0012345"},
      {u"documentsize_x", u"21000"},
      {u"documentsize_y", u"29700"},
      {u"orientation", u"landscape"}},
     {},
     {}},
    {"card_small", 120, 90, Card({{u"secretnumbering_size", u"small"}}), {}, {}},
    {"card_middle", 120, 90, Card({{u"secretnumbering_size", u"middle"}}), {}, {}},
    {"card_large", 120, 90, Card({{u"secretnumbering_size", u"large"}}), {}, {}},
    {"card_red_light",
     120,
     90,
     Card({{u"secretnumbering_size", u"large"},
           {u"secretnumbering_color", u"red"},
           {u"secretnumbering_density", u"light"}}),
     {},
     {}},
    {"card_japanese_ui_english_locale",
     120,
     90,
     Card({{u"secretnumbering_size", u"large"}}),
     {{"LC_MESSAGES", "ja_JP.UTF-8"}},
     {}},
    {"card_english_ui_japanese_locale",
     120,
     90,
     Card({{u"secretnumbering_size", u"large"}}),
     {{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}},
     {}},
    {"card_decimal_comma",
     120,
     90,
     {{u"secretnumbering_number", u"0012345"},
      {u"documentsize_x", u"8500,5"},
      {u"documentsize_y", u"5500"},
      {u"secretnumbering_size", u"large"}},
     {{"LC_NUMERIC", "de_DE.UTF-8"}},
     {}},
    {"card_placement_fails_in_the_grid",
     120,
     90,
     Card({{u"secretnumbering_size", u"large"}}),
     {},
     {{"GetCharacterPlacementW", 5, 1}}},
    {"card_placement_fails_in_a_measurement",
     120,
     90,
     Card({{u"secretnumbering_size", u"large"}}),
     {},
     {{"GetCharacterPlacementW", 0, 1}}},
    {"card_region_fails",
     120,
     90,
     Card({{u"secretnumbering_size", u"large"}}),
     {},
     {{"CreateRectRgn", 0, 1}}},
    {"card_page_pen_fails",
     120,
     90,
     Card({{u"secretnumbering_size", u"large"}}),
     {},
     {{"CreatePen", 2, 1}}},
    {"card_japanese_ui_without_screen_dc",
     120,
     90,
     Card({{u"secretnumbering_size", u"large"}}),
     {{"LC_MESSAGES", "ja_JP.UTF-8"}},
     {{"GetDC", 0, 1}}},
    {"card_enumeration_fails",
     120,
     90,
     Card({{u"secretnumbering_size", u"large"}}),
     {},
     {{"EnumFontFamiliesExW", 0, 1}}},
    {"host_bitmap_unreadable",
     120,
     90,
     Card({{u"secretnumbering_size", u"large"}}),
     {},
     {{"GetObjectW", 0, 1}}},
};

std::string Describe(const PaintCase& paint) {
    std::string text = "# " + std::to_string(paint.width) + "x" + std::to_string(paint.height);
    for (const auto& [key, value] : paint.settings) {
        text += " " + std::string(key.begin(), key.end()) + "=";
        for (char16_t unit : value) text += static_cast<char>(unit);
    }
    for (const auto& [name, value] : paint.environment) {
        text += std::string(" ") + name + "=" + value;
    }
    for (const Failure& failure : paint.failures) {
        text += std::string(" fail:") + failure.function + "(skip " + std::to_string(failure.skip) +
                ", count " + std::to_string(failure.count) + ")";
    }
    return text + "\n";
}

// Locale variables set for a scope and put back, the last set first.
class LocaleVariables {
  public:
    LocaleVariables() = default;
    ~LocaleVariables() {
        while (!set_.empty()) set_.pop_back();
    }
    LocaleVariables(const LocaleVariables&) = delete;
    LocaleVariables& operator=(const LocaleVariables&) = delete;
    void Set(const char* name, const char* value) { set_.emplace_back(name, value); }

  private:
    std::deque<ScopedEnvironment> set_;
};

class PaintTrace : public ::testing::TestWithParam<PaintCase> {
  protected:
    const LoadedPlugin& plugin = LoadedPlugin::Load(PVW_PLUGIN_PATH);
    // Faces named as the Windows fonts the preview asks for, so that the catalog's choice of a
    // character set shows in the record.
    test_fonts::FixtureFonts fonts;
};

TEST_P(PaintTrace, MatchesItsGolden) {
    const PaintCase& paint = GetParam();
    LocaleVariables locale;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_NUMERIC", "LC_MESSAGES"}) {
        locale.Set(name, nullptr);
    }
    locale.Set("LANG", "en_US.UTF-8");
    for (const auto& [name, value] : paint.environment) locale.Set(name, value);

    HostBitmap host(paint.width, paint.height);
    ASSERT_TRUE(host.valid());
    test_support::HostSettings settings;
    for (const auto& [key, value] : paint.settings) settings.Add(key, value);
    PreviewImage* object = plugin.Create();
    ASSERT_NE(object, nullptr);
    for (const Failure& failure : paint.failures) {
        ASSERT_TRUE(PvwInjectFailure(failure.function, failure.skip, failure.count));
    }

    PvwTraceBegin(PVW_TRACE_MODULE_CALLS);
    const int result = plugin.Paint(object, settings.head(), host.dc());
    PvwClearInjectedFailures();
    plugin.Release(object);
    const std::string trace = golden_trace::EndTrace();

    golden_trace::ExpectMatchesGolden(Describe(paint) + golden_trace::FoldGlyphRuns(trace) +
                                          "# PVW_PaintImage returned " + std::to_string(result) +
                                          "\n",
                                      std::string(PVW_GOLDEN_FOLDER) + "/" + paint.name + ".trace");
}

INSTANTIATE_TEST_SUITE_P(Paints, PaintTrace, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PaintCase>& parameter) {
                             return std::string(parameter.param.name);
                         });

}  // namespace

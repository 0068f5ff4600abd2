// The number colour: base colour words, density words, the blend toward 250 and the fallback.
#include "preview/number_color.h"

#include <gtest/gtest.h>

#include "plugin_test_support.h"

namespace {

// One row of the table: the two setting words as a user would write them and the colour they must
// give. A null pointer and a text are kept apart, because the test leaves a null setting out of
// the map altogether.
struct ColorCase {
    const char16_t* color;  // null: setting absent
    const char16_t* density;
    COLORREF expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing row. The null
// check must come first, as the pointers go straight to Narrow otherwise.
void PrintTo(const ColorCase& c, std::ostream* out) {
    const auto text = [](const char16_t* value) {
        return value == nullptr ? std::string("absent") : '"' + plugin_test::Narrow(value) + '"';
    };
    *out << text(c.color) << " at " << text(c.density);
}

class NumberColor : public ::testing::TestWithParam<ColorCase> {};

// The preview is given settings only, no canvas, so the colour has to follow from the two words
// alone.
TEST_P(NumberColor, BlendsTheBaseColourTowardThePageByTheDensity) {
    const ColorCase& c = GetParam();
    ParameterMap settings = {{u"secretnumbering_number", u"1"}};
    if (c.color != nullptr) settings[u"secretnumbering_color"] = c.color;
    if (c.density != nullptr) settings[u"secretnumbering_density"] = c.density;
    plugin_test::OpenPreview preview;
    preview.SetParameters(settings);
    EXPECT_EQ(preview.GetNumberColor(), c.expected);
}

// The rows fix how far each density moves a channel toward 250: nothing for dark, then a fifth,
// two fifths and three fifths for littledark, middle and light. Red at light gives 255 - 5 * 0.6 =
// 252 and 0 + 250 * 0.6 = 150.
INSTANTIATE_TEST_SUITE_P(
    Words, NumberColor,
    ::testing::Values(
        ColorCase{nullptr, nullptr, RGB(100, 100, 100)}, ColorCase{u"", u"", RGB(100, 100, 100)},
        ColorCase{u"red", nullptr, RGB(253, 100, 100)},
        ColorCase{u"red", u"light", RGB(252, 150, 150)},
        ColorCase{u"black", u"light", RGB(150, 150, 150)},
        ColorCase{u"black", u"dark", RGB(1, 1, 1)},
        ColorCase{u"green", u"middle", RGB(100, 253, 100)},
        ColorCase{u"blue", u"littledark", RGB(50, 50, 254)},
        ColorCase{u"cyan", u"light", RGB(150, 252, 252)},
        ColorCase{u"yellow", u"light", RGB(252, 252, 150)},
        ColorCase{u"magenta", u"dark", RGB(255, 0, 255)},
        // Words outside their table give pure black, darker than "black" at any density.
        ColorCase{u"red", u"Dark", 0x000000}, ColorCase{u"middle", u"dark", 0x000000},
        ColorCase{u"black ", nullptr, 0x000000}, ColorCase{u"Red", u"dark", 0x000000},
        ColorCase{u"red", u"large", 0x000000}));

}  // namespace

// What EnumFontFamiliesExW reports, recorded, and a fixture that enumerates on a screen DC.
#ifndef PVW_TESTS_PLATFORM_TEXT_ENUMERATION_RECORDER_H
#define PVW_TESTS_PLATFORM_TEXT_ENUMERATION_RECORDER_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "text_test_support.h"

namespace pvw::text::test {

// Collects what a font enumeration reports so that tests can examine it afterwards. The fixture
// opens a screen DC for each test and passes a recorder's address through the callback's LPARAM.
// The callback appends one entry per call, and its return value decides whether the enumeration
// goes on.
struct Reported {
    std::u16string face;
    std::u16string fullName;
    std::u16string style;
    std::u16string script;
    BYTE charset;
    DWORD fontType;
    LOGFONTW logFont;
    NEWTEXTMETRICEXW metrics;
};

struct Recorder {
    std::vector<Reported> entries;
    int answer = 1;
    int stopAfter = -1;  // return 0 from this call on (0-based), or never
};

inline int CALLBACK Record(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                           LPARAM value) {
    auto* recorder = reinterpret_cast<Recorder*>(value);
    const auto* full = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
    // Everything is copied, since the structures passed in are only good for the duration of the
    // call.
    recorder->entries.push_back(
        {test_support::Utf16(full->elfLogFont.lfFaceName), test_support::Utf16(full->elfFullName),
         test_support::Utf16(full->elfStyle), test_support::Utf16(full->elfScript),
         full->elfLogFont.lfCharSet, fontType, full->elfLogFont,
         *reinterpret_cast<const NEWTEXTMETRICEXW*>(metrics)});
    // Checked after the entry is stored: with stopAfter 2, the third call makes the size 3,
    // returns 0 and leaves three entries.
    if (recorder->stopAfter >= 0 &&
        static_cast<int>(recorder->entries.size()) > recorder->stopAfter) {
        return 0;
    }
    return recorder->answer;
}

class Enumeration : public ::testing::Test {
  protected:
    void SetUp() override {
        screen_ = GetDC(nullptr);
        ASSERT_NE(screen_, nullptr);
    }
    void TearDown() override { ReleaseDC(nullptr, screen_); }

    // Gives back the last value Record returned. The recorder is not emptied first, so a second
    // run with the same one appends.
    int Enumerate(Recorder& recorder, const std::u16string& face = u"",
                  BYTE charset = DEFAULT_CHARSET) {
        LOGFONTW request = Request(face, 0, charset);
        return EnumFontFamiliesExW(screen_, &request, Record, reinterpret_cast<LPARAM>(&recorder),
                                   0);
    }

    // A face reported in several styles with one charset counts that charset once.
    std::map<std::u16string, std::set<BYTE>> CharsetsByFace(const Recorder& recorder) {
        std::map<std::u16string, std::set<BYTE>> result;
        for (const Reported& entry : recorder.entries) result[entry.face].insert(entry.charset);
        return result;
    }

    HDC screen_ = nullptr;
};

}  // namespace pvw::text::test

#endif  // PVW_TESTS_PLATFORM_TEXT_ENUMERATION_RECORDER_H

// The host's list becomes the object's settings: first node wins, unusable nodes are skipped, keys
// are ordered and matched by raw code units.
#include "plugin/parameters.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plugin_test_support.h"

namespace {

using plugin_test::HostCanvas;
using plugin_test::Narrow;
using plugin_test::OpenPreview;
using plugin_test::SettingsList;

TEST(BuildParameterMap, KeepsFirstValueAndSkipsNodesMissingKeyOrValue) {
    SettingsList list;
    list.Add(u"secretnumbering_color", u"red");
    list.Add(u"secretnumbering_color", u"blue");  // dropped: the first node decides
    list.Add(u"orientation", nullptr);            // no value: skipped
    list.Add(nullptr, u"landscape");              // no key: skipped
    list.Add(u"secretnumbering_number", u"");     // an empty value is a value
    list.Add(u"", u"ignored");                    // so is the empty key
    list.Add(u"Orientation", u"landscape");       // a different key from "orientation"
    const ParameterMap map = list.Map();

    const ParameterMap expected = {{u"secretnumbering_color", u"red"},
                                   {u"secretnumbering_number", u""},
                                   {u"", u"ignored"},
                                   {u"Orientation", u"landscape"}};
    EXPECT_EQ(map, expected);
    EXPECT_EQ(map.count(u"orientation"), 0u);
}

TEST(BuildParameterMap, NullHeadOrOnlyUnusableNodesGiveAnEmptyMap) {
    ParameterMap map;
    BuildParameterMap(nullptr, map);
    EXPECT_TRUE(map.empty());

    SettingsList list;
    list.Add(nullptr, u"a");
    list.Add(u"b", nullptr);
    list.Add(nullptr, nullptr);
    EXPECT_TRUE(list.Map().empty());
}

TEST(ParameterMap, OrdersKeysByUnsignedCodeUnitsWithPrefixesFirst) {
    // Units at and above 0x8000 would sort first if WCHAR were compared as a signed number.
    const WideString high(1, static_cast<WCHAR>(0xFFFF));
    const WideString mid(1, static_cast<WCHAR>(0x8000));
    SettingsList list;
    for (const WideString* key : {&high, &mid}) list.Add(key->c_str(), u"x");
    list.Add(u"ab", u"x");
    list.Add(u"a", u"x");
    list.Add(u"B", u"x");
    list.Add(u"", u"x");
    const ParameterMap map = list.Map();

    std::vector<WideString> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    const std::vector<WideString> expected = {u"", u"B", u"a", u"ab", mid, high};
    EXPECT_EQ(keys, expected);
}

// A list of more distinct keys than any host means to send: past the limit only the keys the
// preview reads are still stored, each with its first value, so every setting that changes the
// picture survives a flood of others.
TEST(BuildParameterMap, PastTheLimitOfDistinctKeysKeepsOnlyTheKeysThePreviewReads) {
    std::vector<std::pair<WideString, WideString>> read;
    for (const WCHAR* key : PreviewKeys) read.emplace_back(key, key + WideString(u" value"));
    std::vector<WideString> flood;
    for (std::size_t i = 0; i + 1 < SettingsStoredWhole; ++i) {
        const std::string digits = "key" + std::to_string(i);
        flood.emplace_back(digits.begin(), digits.end());
    }
    SettingsList list;
    for (const WideString& key : flood) list.Add(key.c_str(), u"x");
    list.Add(u"the last one stored", u"x");  // fills the map to the limit
    list.Add(u"one too many", u"x");
    list.Add(u"printsize_x", u"100");  // in the vocabulary, but the preview never reads it
    for (const auto& [key, value] : read) list.Add(key.c_str(), value.c_str());
    for (const auto& [key, value] : read) list.Add(key.c_str(), u"a later value");
    const ParameterMap map = list.Map();

    EXPECT_EQ(map.size(), SettingsStoredWhole + read.size());
    EXPECT_EQ(map.count(u"the last one stored"), 1u);
    EXPECT_EQ(map.count(u"one too many"), 0u);
    EXPECT_EQ(map.count(u"printsize_x"), 0u);
    for (const auto& [key, value] : read) {
        const auto found = map.find(key);
        ASSERT_NE(found, map.end()) << Narrow(key);
        EXPECT_EQ(found->second, value) << Narrow(key);
    }
}

// The keys a paint asks for, as the drawing operations ask for them.
class KeyRecordingPreview : public PreviewImage {
  public:
    WideString GetParameter(const WideString& key) override {
        asked.insert(key);
        return PreviewImage::GetParameter(key);
    }
    std::set<WideString> asked;
};

// The list the intake keeps past its limit is the list of what the preview reads: a key read but
// missing from it would be lost from a long list, a key in it but never read would be kept for
// nothing. Every setting is given, so that every drawing step runs.
TEST(PreviewKeys, AreExactlyTheKeysAPaintAsksFor) {
    HostCanvas host(300, 200);
    KeyRecordingPreview preview;
    preview.SetParameters({{u"secretnumbering_number", u"0012345"},
                           {u"secretnumbering_size", u"large"},
                           {u"secretnumbering_color", u"red"},
                           {u"secretnumbering_density", u"dark"},
                           {u"orientation", u"landscape"},
                           {u"documentsize_x", u"8500"},
                           {u"documentsize_y", u"5500"}});
    preview.Paint(host.dc());

    std::set<WideString> listed;
    for (const WCHAR* key : PreviewKeys) listed.insert(key);
    EXPECT_EQ(listed.size(), std::size(PreviewKeys));  // no key twice
    std::vector<std::string> asked, expected;
    for (const WideString& key : preview.asked) asked.push_back(Narrow(key));
    for (const WideString& key : listed) expected.push_back(Narrow(key));
    EXPECT_EQ(asked, expected);
}

TEST(PreviewSettings, SetParametersReplacesWholesaleAndGetParameterCopiesOrGivesEmpty) {
    OpenPreview preview;
    EXPECT_EQ(preview.GetParameter(u"secretnumbering_number"), u"");  // never given settings

    preview.SetParameters(
        {{u"secretnumbering_number", u"0012345"}, {u"orientation", u"landscape"}});
    preview.SetParameters({{u"secretnumbering_size", u"large"}});
    EXPECT_EQ(preview.GetParameter(u"secretnumbering_size"), u"large");
    EXPECT_EQ(preview.GetParameter(u"secretnumbering_number"), u"");  // not merged
    EXPECT_EQ(preview.GetParameter(u"Secretnumbering_size"), u"");    // exact match only
    EXPECT_EQ(preview.parameters.size(), 1u);
}

}  // namespace

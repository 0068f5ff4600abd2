// The settings list as the plug-in walks it: nodes of three pointers in the host's order, strings
// that stay put while the list grows, and nodes that carry null where a host leaves a string out.
#include "tools/host/settings_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pvw::host {
namespace {

// What the plug-in would read: each node's key and value, "(null)" for a null pointer.
std::vector<std::pair<std::u16string, std::u16string>> Walk(const ParameterEntry* node) {
    std::vector<std::pair<std::u16string, std::u16string>> read;
    for (; node != nullptr; node = node->next) {
        read.emplace_back(node->key != nullptr ? std::u16string(node->key) : u"(null)",
                          node->value != nullptr ? std::u16string(node->value) : u"(null)");
    }
    return read;
}

TEST(SettingsListTest, NodesHaveTheLayoutThePluginReads) {
    // Key, value, next: three pointers at these offsets and nothing else.
    EXPECT_EQ(offsetof(ParameterEntry, key), 0u);
    EXPECT_EQ(offsetof(ParameterEntry, value), sizeof(void*));
    EXPECT_EQ(offsetof(ParameterEntry, next), 2 * sizeof(void*));
}

TEST(SettingsListTest, AnEmptyListHasNoHead) {
    const SettingsList list;
    EXPECT_EQ(list.head(), nullptr);
    const SettingsList fromNothing(std::vector<Setting>{});
    EXPECT_EQ(fromNothing.head(), nullptr);
}

TEST(SettingsListTest, KeepsTheOrderGivenAndBothOfATwiceGivenKey) {
    const std::vector<Setting> settings = {
        {u"z", u"1"}, {u"a", u""}, {u"", u"empty key"}, {u"z", u"2"}, {u"\U0001D11E", u"\u20AC"}};
    const SettingsList list(settings);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"z", u"1"}, {u"a", u""}, {u"", u"empty key"}, {u"z", u"2"}, {u"\U0001D11E", u"\u20AC"}};
    EXPECT_EQ(Walk(list.head()), expected);
}

TEST(SettingsListTest, NodesAndStringsStayPutWhileTheListGrows) {
    SettingsList list{{u"first", u"value"}};
    const ParameterEntry* head = list.head();
    const WCHAR* firstKey = head->key;
    const WCHAR* firstValue = head->value;
    // Enough nodes that a growing array would have moved its first element several times, and
    // strings long enough to live outside the string objects.
    for (int i = 0; i < 1000; ++i) {
        list.Add(u"key number " + std::u16string(40, u'k'), u"value " + std::u16string(40, u'v'));
    }
    EXPECT_EQ(list.head(), head);
    EXPECT_EQ(head->key, firstKey);
    EXPECT_EQ(head->value, firstValue);
    EXPECT_EQ(std::u16string(head->key), u"first");
    EXPECT_EQ(Walk(list.head()).size(), 1001u);
}

TEST(SettingsListTest, UnownedNodesCarryThePointersAsGiven) {
    static const WCHAR kKept[] = u"kept by the caller";
    SettingsList list;
    list.Add(u"owned", u"1");
    list.AddUnowned(u"no value", nullptr);
    list.AddUnowned(nullptr, u"no key");
    list.AddUnowned(kKept, kKept);
    const ParameterEntry* node = list.head()->next;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, nullptr);
    EXPECT_EQ(node->next->key, nullptr);
    EXPECT_EQ(node->next->next->key, kKept);
    EXPECT_EQ(node->next->next->value, kKept);
    EXPECT_EQ(node->next->next->next, nullptr);
}

}  // namespace
}  // namespace pvw::host

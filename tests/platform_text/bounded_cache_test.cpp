// The cache policy every cache of the text layer uses: a fixed number of entries, the least
// recently used one forgotten first. Keys here are small integers with a hash of our choosing, so
// that colliding keys exercise the probing and the removal of entries from the middle of a probe
// sequence.
#include "platform/text/bounded_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pvw::text::test {
namespace {

// Hashes keys to key / 100: keys of the same hundred collide.
struct CollidingKeys {
    static uint64_t Hash(int key) { return static_cast<uint64_t>(key / 100); }
    static bool Same(int kept, int key) { return kept == key; }
    static int Make(int key) { return key; }
};
using Cache = BoundedCache<int, std::string, CollidingKeys>;

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "v" + std::string in optimised
// builds.
std::string ValueOf(int key) {
    std::string value = "v";
    value += std::to_string(key);
    return value;
}

void Insert(Cache& cache, int key) {
    std::string value = ValueOf(key);
    cache.Insert(key, value);
}

// The keys the cache still finds, in the order asked (each Find makes its key the most recent).
std::vector<int> Kept(Cache& cache, const std::vector<int>& asked) {
    std::vector<int> kept;
    for (int key : asked) {
        const std::string* value = cache.Find(key);
        if (value == nullptr) continue;
        EXPECT_EQ(*value, ValueOf(key));
        kept.push_back(key);
    }
    return kept;
}

TEST(BoundedCache, ForgetsTheLeastRecentlyUsedEntryFirst) {
    struct Case {
        const char* what;
        size_t capacity;
        std::vector<int> inserted;  // a negative key is a Find of its negation
        std::vector<int> kept;
    };
    const Case cases[] = {
        {"everything fits", 3, {1, 2, 3}, {1, 2, 3}},
        {"the oldest goes", 3, {1, 2, 3, 4}, {2, 3, 4}},
        {"a found entry is used again", 3, {1, 2, 3, -1, 4}, {1, 3, 4}},
        {"the newest found is kept longest", 3, {1, 2, 3, -2, -1, 4, 5}, {1, 5, 4}},
        {"one entry", 1, {1, 2, -2, 3}, {3}},
        // Colliding keys share a probe sequence; forgetting one in its middle must leave the
        // others findable.
        {"collisions, first of a chain goes", 3, {101, 102, 103, 104}, {102, 103, 104}},
        {"collisions, middle of a chain goes", 3, {101, 102, 103, -101, 104}, {101, 103, 104}},
        {"collisions, a key of another chain takes the place",
         3,
         {101, 102, 103, 201},
         {102, 103, 201}},
        {"collisions interleaved with another chain",
         4,
         {101, 201, 102, 103, 501},
         {201, 102, 103, 501}},
        {"collisions across chains",
         4,
         {101, 201, 102, 202, -101, -201, 103, 203},
         {101, 201, 103, 203}},
        {"long chains wrapping around",
         8,
         {101, 102, 103, 104, 105, 106, 107, 108, 1501, 1502, 1503, -105, 1504, 1505},
         {105, 107, 108, 1501, 1502, 1503, 1504, 1505}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Cache cache(test.capacity);
        std::vector<int> all;
        for (int key : test.inserted) {
            if (key < 0) {
                ASSERT_NE(cache.Find(-key), nullptr);
            } else {
                ASSERT_EQ(cache.Find(key), nullptr);
                Insert(cache, key);
                all.push_back(key);
            }
        }
        EXPECT_LE(cache.size(), test.capacity);
        std::vector<int> expected = test.kept;
        std::vector<int> kept = Kept(cache, all);
        std::sort(expected.begin(), expected.end());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, expected);
    }
}

TEST(BoundedCache, HandsBackTheEvictedValueAndKeepsValuesInPlace) {
    Cache cache(2);
    Insert(cache, 1);
    std::string* first = cache.Find(1);
    Insert(cache, 2);
    // Entries stay where they are while kept: what Find gave is still the value.
    EXPECT_EQ(cache.Find(1), first);
    std::string value = "v3";
    const std::string& stored = cache.Insert(3, value);
    EXPECT_EQ(stored, "v3");
    EXPECT_EQ(value, "v2") << "the evicted value comes back to the caller";
    EXPECT_EQ(cache.Find(2), nullptr);

    cache.Clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_EQ(cache.Find(3), nullptr);
    Insert(cache, 4);
    EXPECT_NE(cache.Find(4), nullptr);
}

// The comparison of the text and glyph keys: a unit that differs anywhere, in the four-unit steps,
// in the units after them or in a long key, makes the keys differ.
TEST(BoundedCache, UnitKeysDifferWhereverOneUnitDiffers) {
    for (size_t length : {0, 1, 3, 4, 5, 7, 8, 9, 31, 32, 33, 40}) {
        std::u16string kept(length, u'a');
        for (size_t i = 0; i < length; ++i) kept[i] = static_cast<char16_t>(u'a' + i % 26);
        std::u16string same = kept;
        EXPECT_TRUE(SameUnits(kept.data(), same.data(), length)) << "length " << length;
        for (size_t at = 0; at < length; ++at) {
            std::u16string other = kept;
            // Only the high byte differs: a byte-wise slip would see it too, a unit-count one not.
            other[at] = static_cast<char16_t>(other[at] ^ 0x100);
            EXPECT_FALSE(SameUnits(kept.data(), other.data(), length))
                << "length " << length << ", differing at " << at;
        }
    }
}

}  // namespace
}  // namespace pvw::text::test

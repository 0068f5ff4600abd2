// The one cache policy of the text layer. Every cache here (glyph images, shaped strings,
// composited runs, faces at a size, font mappings) is a BoundedCache: it holds at most a fixed
// number of entries and, when full, forgets the entry used least recently.
//
// Why this rule: what a caller draws repeats. A dialog paints the same few strings in the same few
// fonts many times a second, interleaved with other work that should not push them out; keeping
// what was used last serves that whatever the interleaving, and a count bound, chosen per cache for
// the size of its entries, bounds the memory. The entry used last is compared before any hashing:
// a caller drawing one text over and over asks for it again at once.
//
// An entry's value stays where it is until the entry is evicted, and a found or inserted entry is
// the most recent one, so a reference to it survives at least capacity - 1 further insertions.
// Not thread-safe: each cache is guarded by the lock that guards its owner.
#ifndef PVW_PLATFORM_TEXT_BOUNDED_CACHE_H
#define PVW_PLATFORM_TEXT_BOUNDED_CACHE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace pvw::text {

// Traits give the cache its keys: for each kind of lookup argument L,
//   static uint64_t Hash(const L&);             well mixed in the low bits
//   static bool Same(const Key&, const L&);
//   static Key Make(const L&);                  the key to keep for a lookup argument
template <typename Key, typename Value, typename Traits>
class BoundedCache {
  public:
    explicit BoundedCache(size_t capacity)
        : entries_(capacity < 1 ? 1 : capacity), buckets_(BucketsFor(entries_.size()), kNone) {}
    BoundedCache(const BoundedCache&) = delete;
    BoundedCache& operator=(const BoundedCache&) = delete;

    size_t size() const { return used_; }
    size_t capacity() const { return entries_.size(); }

    // The value kept for the key, now the most recent; null when there is none.
    template <typename Lookup>
    Value* Find(const Lookup& key) {
        if (newestEntry_ != nullptr && Traits::Same(newestEntry_->key, key)) {
            return &newestEntry_->value;
        }
        const uint64_t hash = Traits::Hash(key);
        const size_t mask = buckets_.size() - 1;
        for (size_t bucket = hash & mask;; bucket = (bucket + 1) & mask) {
            const uint32_t index = buckets_[bucket];
            if (index == kNone) return nullptr;
            Entry& entry = entries_[index];
            if (entry.hash == hash && Traits::Same(entry.key, key)) {
                Unlink(index);
                LinkNewest(index);
                return &entry.value;
            }
        }
    }

    // Keeps value for a key that Find did not find, evicting the least recently used entry when
    // the cache is full. The value is taken by swapping: the argument comes back holding the
    // evicted value (or a default one), so that the caller chooses where it is destroyed — outside
    // a lock, say. Only making the key may throw, and then the cache is unchanged.
    template <typename Lookup>
    Value& Insert(const Lookup& key, Value& value) {
        Key kept = Traits::Make(key);
        const uint64_t hash = Traits::Hash(key);
        uint32_t index = 0;
        if (used_ < entries_.size()) {
            index = static_cast<uint32_t>(used_++);
        } else {
            index = oldest_;
            Unlink(index);
            RemoveBucket(index);
        }
        Entry& entry = entries_[index];
        entry.key = std::move(kept);
        entry.hash = hash;
        using std::swap;
        swap(entry.value, value);
        const size_t mask = buckets_.size() - 1;
        size_t bucket = hash & mask;
        while (buckets_[bucket] != kNone) bucket = (bucket + 1) & mask;
        buckets_[bucket] = index;
        LinkNewest(index);
        return entry.value;
    }

    // Forgets every entry, destroying the values here.
    void Clear() {
        for (size_t i = 0; i < used_; ++i) entries_[i] = Entry{};
        for (uint32_t& bucket : buckets_) bucket = kNone;
        used_ = 0;
        newest_ = oldest_ = kNone;
        newestEntry_ = nullptr;
    }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;

    struct Entry {
        Key key{};
        Value value{};
        uint64_t hash = 0;
        uint32_t newer = kNone;
        uint32_t older = kNone;
    };

    // A power of two at least twice the capacity: probes stay short.
    static size_t BucketsFor(size_t capacity) {
        size_t buckets = 2;
        while (buckets < 2 * capacity) buckets *= 2;
        return buckets;
    }

    void Unlink(uint32_t index) {
        Entry& entry = entries_[index];
        if (entry.newer != kNone) {
            entries_[entry.newer].older = entry.older;
        } else {
            newest_ = entry.older;
            newestEntry_ = newest_ == kNone ? nullptr : &entries_[newest_];
        }
        if (entry.older != kNone) {
            entries_[entry.older].newer = entry.newer;
        } else {
            oldest_ = entry.newer;
        }
        entry.newer = entry.older = kNone;
    }

    void LinkNewest(uint32_t index) {
        Entry& entry = entries_[index];
        entry.newer = kNone;
        entry.older = newest_;
        if (newest_ != kNone) entries_[newest_].newer = index;
        newest_ = index;
        newestEntry_ = &entry;
        if (oldest_ == kNone) oldest_ = index;
    }

    // Linear probing without tombstones: the entries after the hole that may move into it do.
    void RemoveBucket(uint32_t index) {
        const size_t mask = buckets_.size() - 1;
        size_t hole = entries_[index].hash & mask;
        while (buckets_[hole] != index) hole = (hole + 1) & mask;
        for (size_t next = (hole + 1) & mask; buckets_[next] != kNone; next = (next + 1) & mask) {
            const size_t home = entries_[buckets_[next]].hash & mask;
            // The entry at next may fill the hole unless its home lies after the hole.
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                buckets_[hole] = buckets_[next];
                hole = next;
            }
        }
        buckets_[hole] = kNone;
    }

    Entry* newestEntry_ = nullptr;  // &entries_[newest_], compared first
    std::vector<Entry> entries_;
    std::vector<uint32_t> buckets_;  // entry indices; kNone marks an empty bucket
    size_t used_ = 0;
    uint32_t newest_ = kNone;
    uint32_t oldest_ = kNone;
};

// Hashes 16-bit units four at a time: the keys are a handful of units long and hashed on every
// lookup that is not of the most recent entry, so a multiply per unit would be most of its cost.
inline uint64_t HashUnits(const void* units, size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(units);
    uint64_t hash = (length + 1) * 0x9E3779B97F4A7C15u;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + 2 * i, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
        hash ^= hash >> 31;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes + 2 * i, 2 * (length - i));
    hash = (hash ^ tail) * 0x94D049BB133111EBu;
    return hash ^ (hash >> 29);
}

// Whether two runs of 16-bit units are the same. The keys compared on every lookup are a handful
// of units long, too short for a call into the C library to pay: those are compared here, four
// units at a time, the last four ending at the last unit (overlapping the four before when the
// length is no multiple of four); long ones by the library.
inline bool SameUnits(const void* a, const void* b, size_t length) {
    if (length > 32) return std::memcmp(a, b, 2 * length) == 0;
    const auto* left = static_cast<const unsigned char*>(a);
    const auto* right = static_cast<const unsigned char*>(b);
    if (length < 4) {
        for (size_t i = 0; i < length; ++i) {
            uint16_t x = 0, y = 0;
            std::memcpy(&x, left + 2 * i, 2);
            std::memcpy(&y, right + 2 * i, 2);
            if (x != y) return false;
        }
        return true;
    }
    const size_t last = length - 4;
    for (size_t i = 0; i < last; i += 4) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, left + 2 * i, 8);
        std::memcpy(&y, right + 2 * i, 8);
        if (x != y) return false;
    }
    uint64_t x = 0, y = 0;
    std::memcpy(&x, left + 2 * last, 8);
    std::memcpy(&y, right + 2 * last, 8);
    return x == y;
}

inline uint64_t HashInteger(uint64_t value) {
    uint64_t hash = (value + 1) * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 32;
    return hash;
}

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_BOUNDED_CACHE_H

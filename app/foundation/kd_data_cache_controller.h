// KDDataCacheController: a bounded key-value cache that forgets its least
// recently used entry when it grows past its capacity (the online engine keeps
// downloaded speech audio in one of capacity 50).
//
//   initWithCapacity   an empty cache of a capacity
//   objectForKey       the cached object (a hit makes the key the most recent) or nullopt
//   setObject          caches an object, dropping at most the one least recent entry
//   removeAllObjects   empties the cache
//
// Notes:
//  1. `cacheAge` lists every cached key once, the most recent first; it and the
//     map always hold the same keys, at most `cacheCapacity` of them.
//  2. A capacity below 1 caches nothing: every object set is dropped at once,
//     so the list and the map stay empty and in step.
//  3. Every operation holds the cache's recursive lock for its whole length.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lexiscope::foundation {

template <class Value, class Key = std::string>
class KDDataCacheController {
public:
    explicit KDDataCacheController(int64_t capacity) : cacheCapacity_(capacity) {
        if (capacity > 0 && capacity < kReserveLimit) cacheAge_.reserve(size_t(capacity) + 1);
    }
    static KDDataCacheController initWithCapacity(int64_t capacity) { return KDDataCacheController(capacity); }

    KDDataCacheController(const KDDataCacheController& other) : cacheCapacity_(other.cacheCapacity_) {
        std::lock_guard lock(other.lock_);
        cacheAge_ = other.cacheAge_;
        cacheDictionary_ = other.cacheDictionary_;
    }
    KDDataCacheController& operator=(const KDDataCacheController&) = delete;

    int64_t cacheCapacity() const { return cacheCapacity_; }
    // Snapshots of the two containers (the keys most recent first, and the map).
    std::vector<Key> cacheAge() const {
        std::lock_guard lock(lock_);
        return cacheAge_;
    }
    std::map<Key, Value> cacheDictionary() const {
        std::lock_guard lock(lock_);
        return cacheDictionary_;
    }

    std::optional<Value> objectForKey(const Key& key) {
        std::lock_guard lock(lock_);
        const size_t index = IndexOf(key);
        if (index == kNotFound) return std::nullopt;
        if (index != 0) MoveToFront(index);
        auto it = cacheDictionary_.find(key);
        if (it == cacheDictionary_.end()) return std::nullopt;
        return it->second;
    }

    void setObject(Value object, const Key& key) {
        std::lock_guard lock(lock_);
        if (cacheCapacity_ < 1) return;  // nothing can be kept
        const size_t index = IndexOf(key);
        if (index != 0) {
            if (index == kNotFound) {
                cacheAge_.insert(cacheAge_.begin(), key);
            } else {
                MoveToFront(index);
            }
            if (int64_t(cacheAge_.size()) > cacheCapacity_) {
                cacheDictionary_.erase(cacheAge_.back());
                cacheAge_.pop_back();
            }
        }
        cacheDictionary_[key] = std::move(object);
    }

    void removeAllObjects() {
        std::lock_guard lock(lock_);
        cacheAge_.clear();
        cacheDictionary_.clear();
    }

private:
    static constexpr size_t kNotFound = size_t(-1);
    // Room reserved up front only for sane capacities.
    static constexpr int64_t kReserveLimit = 1 << 16;

    size_t IndexOf(const Key& key) const {
        for (size_t i = 0; i < cacheAge_.size(); ++i) {
            if (cacheAge_[i] == key) return i;
        }
        return kNotFound;
    }
    void MoveToFront(size_t index) {
        Key key = std::move(cacheAge_[index]);
        cacheAge_.erase(cacheAge_.begin() + std::ptrdiff_t(index));
        cacheAge_.insert(cacheAge_.begin(), std::move(key));
    }

    const int64_t cacheCapacity_;
    mutable std::recursive_mutex lock_;
    std::vector<Key> cacheAge_;
    std::map<Key, Value> cacheDictionary_;
};

}  // namespace lexiscope::foundation

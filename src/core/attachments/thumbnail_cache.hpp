/*
 * A least-recently-used map from (id, px) to thumbnail, bounded by the total size of the thumbnail
 * bytes. entries_ holds each thumbnail with an iterator to its key in order_. get moves that key
 * to the back, and put evicts from the front. Every public method takes the mutex, and drop_locked
 * expects the caller to hold it.
 */
#pragma once
// Thumbnails made while unlocked, kept in memory only and dropped at lock: a
// thumbnail in clear never reaches the disk.

#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/attachments/imaging.hpp"

namespace stowage {

class ThumbnailCache {
public:
    // The default budget is 64 MiB (64 << 20 bytes).
    explicit ThumbnailCache(std::size_t budget_bytes = 64u << 20) : budget_(budget_bytes) {}

    std::optional<Thumbnail> get(const std::string& id, int px) {
        std::lock_guard guard(mutex_);
        const auto it = entries_.find({id, px});
        if (it == entries_.end()) return std::nullopt;
        // splice relinks the node in place, so the iterator stored in the entry stays valid.
        order_.splice(order_.end(), order_, it->second.place);
        return it->second.thumb;
    }
    void put(const std::string& id, int px, Thumbnail thumb) {
        std::lock_guard guard(mutex_);
        // A thumbnail bigger than the whole budget is not kept, since no amount of eviction could
        // make room for it.
        if (thumb.bytes.size() > budget_) return;
        // Replacing an existing key first removes its bytes and its place, so used_ counts each
        // key only once.
        drop_locked({id, px});
        used_ += thumb.bytes.size();
        order_.push_back({id, px});
        // The new key sits at the back and fits alone by the check above, so eviction from the
        // front stops before reaching it.
        entries_.emplace(Key{id, px}, Entry{std::move(thumb), std::prev(order_.end())});
        while (used_ > budget_) drop_locked(order_.front());
    }
    void drop(const std::string& id) {
        std::lock_guard guard(mutex_);
        // Keys sort by id, then px, so the entries of one id with px >= 0 lie next to each other
        // from lower_bound({id, 0}).
        for (auto it = entries_.lower_bound({id, 0}); it != entries_.end() && it->first.first == id;) {
            used_ -= it->second.thumb.bytes.size();
            order_.erase(it->second.place);
            it = entries_.erase(it);
        }
    }
    void clear() {
        std::lock_guard guard(mutex_);
        entries_.clear();
        order_.clear();
        used_ = 0;
    }

private:
    using Key = std::pair<std::string, int>;
    struct Entry {
        Thumbnail thumb;
        // Its node in order_, so get and drop reach it without a search.
        std::list<Key>::iterator place;
    };
    void drop_locked(const Key& key) {
        const auto it = entries_.find(key);
        if (it == entries_.end()) return;
        used_ -= it->second.thumb.bytes.size();
        order_.erase(it->second.place);
        entries_.erase(it);
    }

    std::mutex mutex_;
    std::size_t budget_;
    std::size_t used_ = 0;
    std::map<Key, Entry> entries_;
    std::list<Key> order_;  // least recently used first
};

}  // namespace stowage

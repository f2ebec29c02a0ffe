#pragma once
// A weighted in-memory cache with two segments.
//
// Every item has a weight; the items together weigh at most the capacity. A new item enters the
// cold segment. A use of a cold item makes it hot; hot items together weigh at most the hot share
// of the capacity, and when they weigh more, the least recently used of them go back to the cold
// segment. When an insertion takes the total above the capacity, the least recently used cold
// items leave first, then the least recently used hot ones; the new item itself stays. So items
// read again and again stay resident, while items read once pass through the small cold share.
// An item heavier than the hot share is not kept at all.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

namespace engine_core::wad_system {

template <class Key, class Value, class Hash = std::hash<Key>, class KeyEqual = std::equal_to<Key>>
class WeightedCache {
  public:
    WeightedCache(std::uint64_t weight_capacity, double hot_share, std::size_t expected_items)
        : capacity_(weight_capacity),
          hot_capacity_(
              static_cast<std::uint64_t>(static_cast<double>(weight_capacity) * hot_share)) {
        items_.reserve(expected_items);
    }

    WeightedCache(const WeightedCache&) = delete;
    WeightedCache& operator=(const WeightedCache&) = delete;
    // Moving keeps the items: their nodes change owner, not address.
    WeightedCache(WeightedCache&& other) noexcept
        : capacity_(other.capacity_),
          hot_capacity_(other.hot_capacity_),
          weight_(std::exchange(other.weight_, 0)),
          hot_weight_(std::exchange(other.hot_weight_, 0)),
          items_(std::move(other.items_)),
          hot_(std::exchange(other.hot_, {})),
          cold_(std::exchange(other.cold_, {})) {
        other.items_.clear();
    }
    WeightedCache& operator=(WeightedCache&& other) noexcept {
        if (this != &other) {
            capacity_ = other.capacity_;
            hot_capacity_ = other.hot_capacity_;
            weight_ = std::exchange(other.weight_, 0);
            hot_weight_ = std::exchange(other.hot_weight_, 0);
            items_ = std::move(other.items_);
            other.items_.clear();
            hot_ = std::exchange(other.hot_, {});
            cold_ = std::exchange(other.cold_, {});
        }
        return *this;
    }
    ~WeightedCache() = default;

    // The value stored under the key, or nullptr; a hit counts as a use.
    const Value* get(const Key& key) {
        auto it = items_.find(key);
        if (it == items_.end()) return nullptr;
        Slot* slot = &*it;
        Node& node = slot->second;
        unlink(slot);
        if (!node.hot) {
            node.hot = true;
            hot_weight_ += node.weight;
        }
        push_front(hot_, slot);
        while (hot_weight_ > hot_capacity_ && hot_.tail != slot) demote(hot_.tail);
        return &node.value;
    }

    // The value stored under the key, or nullptr; not counted as a use.
    const Value* peek(const Key& key) const {
        auto it = items_.find(key);
        return it == items_.end() ? nullptr : &it->second.value;
    }

    // Stores the value in place of any under the same key. Returns false, keeping nothing, when
    // the weight is above the hot share.
    bool insert(const Key& key, Value value, std::uint64_t weight) {
        if (auto it = items_.find(key); it != items_.end()) remove(&*it);
        if (weight > hot_capacity_) return false;
        Slot* slot = &*items_.try_emplace(key, Node{std::move(value), weight}).first;
        push_front(cold_, slot);
        weight_ += weight;
        while (weight_ > capacity_) remove(cold_.tail != slot ? cold_.tail : hot_.tail);
        return true;
    }

    std::size_t size() const { return items_.size(); }
    std::uint64_t weight() const { return weight_; }
    std::uint64_t hot_weight() const { return hot_weight_; }
    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t hot_capacity() const { return hot_capacity_; }

  private:
    struct Node;
    using Slot = std::pair<const Key, Node>;
    struct Node {
        Value value;
        std::uint64_t weight = 0;
        bool hot = false;
        Slot* prev = nullptr;  // towards the most recently used
        Slot* next = nullptr;  // towards the least recently used
    };
    struct List {
        Slot* head = nullptr;  // most recently used
        Slot* tail = nullptr;  // least recently used
    };

    List& list_of(Slot* slot) { return slot->second.hot ? hot_ : cold_; }

    void push_front(List& list, Slot* slot) {
        Node& node = slot->second;
        node.prev = nullptr;
        node.next = list.head;
        if (list.head) list.head->second.prev = slot;
        list.head = slot;
        if (!list.tail) list.tail = slot;
    }

    void unlink(Slot* slot) {
        List& list = list_of(slot);
        Node& node = slot->second;
        (node.prev ? node.prev->second.next : list.head) = node.next;
        (node.next ? node.next->second.prev : list.tail) = node.prev;
        node.prev = node.next = nullptr;
    }

    void demote(Slot* slot) {
        unlink(slot);
        slot->second.hot = false;
        hot_weight_ -= slot->second.weight;
        push_front(cold_, slot);
    }

    void remove(Slot* slot) {
        unlink(slot);
        weight_ -= slot->second.weight;
        if (slot->second.hot) hot_weight_ -= slot->second.weight;
        items_.erase(items_.find(slot->first));
    }

    std::uint64_t capacity_;
    std::uint64_t hot_capacity_;
    std::uint64_t weight_ = 0;
    std::uint64_t hot_weight_ = 0;
    std::unordered_map<Key, Node, Hash, KeyEqual> items_;
    List hot_;
    List cold_;
};

}  // namespace engine_core::wad_system

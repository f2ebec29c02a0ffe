#pragma once
// Double-buffered events. Senders append to the newer buffer; once a frame the buffers swap and
// the older one is dropped, so an event lives through the update it was sent in and the next one.
// Each reader keeps its own cursor (a running event number), so readers never disturb each other.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace framework {

template <class T>
class EventRange {
  public:
    EventRange(std::span<const T> a, std::span<const T> b) : a_(a), b_(b) {}

    class iterator {
      public:
        iterator(const T* p, const T* a_end, const T* b_begin)
            : p_(p), a_end_(a_end), b_begin_(b_begin) {
            if (p_ == a_end_) p_ = b_begin_;
        }
        const T& operator*() const { return *p_; }
        const T* operator->() const { return p_; }
        iterator& operator++() {
            if (++p_ == a_end_) p_ = b_begin_;
            return *this;
        }
        bool operator==(const iterator& o) const { return p_ == o.p_; }

      private:
        const T* p_;
        const T* a_end_;
        const T* b_begin_;
    };

    iterator begin() const { return {a_.data(), a_.data() + a_.size(), b_.data()}; }
    iterator end() const { return {b_.data() + b_.size(), nullptr, nullptr}; }
    std::size_t size() const { return a_.size() + b_.size(); }
    bool empty() const { return size() == 0; }
    const T* last() const {
        if (!b_.empty()) return &b_.back();
        return a_.empty() ? nullptr : &a_.back();
    }

  private:
    std::span<const T> a_;
    std::span<const T> b_;
};

// The running numbers of a store's events, whatever their type: the held events are numbered
// from older_start up to (not including) sent.
struct EventCounts {
    std::uint64_t older_start = 0;  // event number of older[0]
    std::uint64_t newer_start = 0;  // event number of newer[0]
    std::uint64_t sent = 0;         // events sent so far; the next one gets this number
};

// Whether a reader at `cursor` has unread events in the store; marks them all read. A reader
// that has read everything sent costs one compare and no store.
inline bool take_pending(const EventCounts& counts, std::uint64_t& cursor) {
    const std::uint64_t sent = counts.sent;
    const std::uint64_t from = cursor;
    if (from == sent) return false;
    cursor = sent;
    return from < sent && counts.older_start < sent;
}

template <class T>
struct Events : EventCounts {
    std::vector<T> older;
    std::vector<T> newer;
    // Read by systems of the fixed step: swapped only in frames in which a fixed step ran, so an
    // event cannot expire between two fixed steps.
    bool read_in_fixed_step = false;

    // Mostly the buffer has room (reserve makes it once per level), so the growth path stays out
    // of line and a sender keeps no registers for it; the rest is a few stores, always inline.
    [[gnu::always_inline]] void send(T event) {
        if (newer.size() == newer.capacity()) [[unlikely]]
            return send_growing(std::move(event));
        if (newer.size() >= newer.capacity()) __builtin_unreachable();
        newer.push_back(std::move(event));
        ++sent;
    }

    // Room for `count` events a frame in both buffers, so sending that many allocates nothing.
    void reserve(std::size_t count) {
        older.reserve(count);
        newer.reserve(count);
    }

    // The whole of a send that grows the buffer, so that nothing of the sender's lives across it.
    [[gnu::noinline, gnu::cold]] void send_growing(T event) {
        newer.push_back(std::move(event));
        ++sent;
    }

    // Drops the older buffer and makes the newer one older; keeps both buffers' capacity.
    void update() {
        std::swap(older, newer);
        newer.clear();
        older_start = newer_start;
        newer_start = sent;
    }

    bool empty() const { return older.empty() && newer.empty(); }
    std::size_t size() const { return older.size() + newer.size(); }
    // The oldest pending event, or nullptr.
    const T* first() const {
        if (!older.empty()) return &older.front();
        return newer.empty() ? nullptr : &newer.front();
    }

    // The events numbered `cursor` and later that are still held.
    EventRange<T> since(std::uint64_t cursor) const {
        const std::uint64_t a = std::max(cursor, older_start) - older_start;
        const std::uint64_t b = std::max(cursor, newer_start) - newer_start;
        std::span<const T> sa(older), sb(newer);
        return {sa.subspan(std::min<std::uint64_t>(a, sa.size())),
                sb.subspan(std::min<std::uint64_t>(b, sb.size()))};
    }
};

// A reader's view of one event type: what it has not read yet.
template <class T>
class EventReader {
  public:
    EventReader(const Events<T>* events, std::uint64_t* cursor)
        : events_(events), cursor_(cursor) {}

    // Every unread event, oldest first; marks them read.
    EventRange<T> read() {
        auto range = events_->since(*cursor_);
        *cursor_ = events_->sent;
        return range;
    }
    // The most recent unread event or nullptr; marks all of them read. The most recent event
    // sent, numbered sent - 1, is unread unless the cursor is at sent; it is the last of the
    // newer buffer while that holds any (its numbers start at newer_start), else the last of
    // the older one while that holds any.
    const T* last() {
        const std::uint64_t sent = events_->sent;
        const std::uint64_t from = *cursor_;
        *cursor_ = sent;
        if (from == sent) return nullptr;
        if (events_->newer_start < sent) [[likely]]
            return &events_->newer.back();
        return events_->older_start < sent ? &events_->older.back() : nullptr;
    }
    // The one unread event when exactly one is unread, marked read; otherwise null, and nothing
    // is marked read. The held events are numbered older_start up to sent, so the one unread is
    // the newest event sent.
    const T* only() {
        const std::uint64_t sent = events_->sent;
        if (std::max(*cursor_, events_->older_start) + 1 != sent) return nullptr;
        *cursor_ = sent;
        if (events_->newer_start < sent) [[likely]]
            return &events_->newer.back();
        return &events_->older.back();
    }
    // The held events are numbered older_start up to sent, so the unread ones are counted
    // without building their range.
    std::size_t len() const {
        const std::uint64_t from = std::max(*cursor_, events_->older_start);
        return from < events_->sent ? static_cast<std::size_t>(events_->sent - from) : 0;
    }
    bool is_empty() const { return len() == 0; }
    void clear() { *cursor_ = events_->sent; }

  private:
    const Events<T>* events_;
    std::uint64_t* cursor_;
};

template <class T>
class EventWriter {
  public:
    explicit EventWriter(Events<T>* events) : events_(events) {}
    [[gnu::always_inline]] void send(T event) { events_->send(std::move(event)); }

  private:
    Events<T>* events_;
};

}  // namespace framework

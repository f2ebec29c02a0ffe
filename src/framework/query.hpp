#pragma once
// Queries: the entities that have a set of components, with filters. Components named `const T`
// are read; components named `T` are handed out as Mut<T>: reading it (`->`, `*`, `read()`) never
// stamps the component, `write()` stamps it as changed and is the one way to change it.

#include <optional>
#include <tuple>
#include <type_traits>

#include "framework/world.hpp"

namespace framework {

template <class T>
struct With {};
template <class T>
struct Without {};
// Written since the querying system last ran (its own writes of that run do not count).
template <class T>
struct Changed {};
template <class T>
struct Added {};

template <class T>
class Mut {
  public:
    Mut(T* value, Tick* changed, Tick tick) : value_(value), changed_(changed), tick_(tick) {}
    const T& read() const { return *value_; }
    T& write() {
        *changed_ = tick_;
        return *value_;
    }
    const T* operator->() const { return value_; }
    const T& operator*() const { return *value_; }

  private:
    T* value_;
    Tick* changed_;
    Tick tick_;
};

namespace detail {
template <class T>
struct is_filter : std::false_type {};
template <class T>
struct is_filter<With<T>> : std::true_type {};
template <class T>
struct is_filter<Without<T>> : std::true_type {};
template <class T>
struct is_filter<Changed<T>> : std::true_type {};
template <class T>
struct is_filter<Added<T>> : std::true_type {};

template <class T>
struct item {
    using type = Mut<T>;
};
template <class T>
struct item<const T> {
    using type = const T&;
};
template <class T>
using item_t = typename item<T>::type;

template <class... Ts>
struct data_list;
template <>
struct data_list<> {
    using type = std::tuple<>;
};
template <class T, class... Rest>
struct data_list<T, Rest...> {
    using rest = typename data_list<Rest...>::type;
    using type = std::conditional_t<is_filter<T>::value, rest,
                                    decltype(std::tuple_cat(std::declval<std::tuple<T>>(),
                                                            std::declval<rest>()))>;
};

template <class T>
struct driver_component {
    using type = std::remove_const_t<T>;
};
template <class T>
struct driver_component<With<T>> {
    using type = T;
};
template <class T>
struct driver_component<Changed<T>> {
    using type = T;
};
template <class T>
struct driver_component<Added<T>> {
    using type = T;
};

// The store a query walks: that of its first term other than a Without filter (a query of
// Without filters alone names no component and does not compile).
template <class T>
struct is_without : std::false_type {};
template <class T>
struct is_without<Without<T>> : std::true_type {};
template <class... Ts>
struct first_driver;
template <class T, class... Rest>
struct first_driver<T, Rest...>
    : std::conditional_t<is_without<T>::value, first_driver<Rest...>, driver_component<T>> {};
}  // namespace detail

template <class... Ts>
class Query {
    using Data = typename detail::data_list<Ts...>::type;

  public:
    Query(World* world, Tick last_run, Tick this_run)
        : world_(world), last_run_(last_run), this_run_(this_run) {}

    // Calls f(entity, items...) or f(items...) for every matching entity.
    template <class F>
    void each(F&& f) {
        each_impl(std::forward<F>(f), data_tag());
    }

    // The matching entity when there is exactly one; nothing when there are none or several.
    auto single() { return single_impl(data_tag()); }
    // The items of one entity, when it matches.
    auto get(Entity e) { return get_impl(e, data_tag()); }
    bool contains(Entity e) { return matches(e); }
    std::size_t count() {
        std::size_t n = 0;
        each_impl([&](Entity) { ++n; }, static_cast<std::tuple<>*>(nullptr));
        return n;
    }
    bool empty() { return count() == 0; }

  private:
    using Driver = typename detail::first_driver<Ts...>::type;
    // The component types, for the overloads below to take apart: a pointer, so that no tuple of
    // components (strings and all) is made and dropped at every call.
    static constexpr Data* data_tag() { return nullptr; }

    template <class T>
    bool matches_one(Entity e) {
        if constexpr (detail::is_filter<T>::value) {
            return matches_filter(e, static_cast<T*>(nullptr));
        } else {
            auto* s = world_->try_store<std::remove_const_t<T>>();
            return s && s->position(e);
        }
    }
    template <class T>
    bool matches_filter(Entity e, With<T>*) {
        auto* s = world_->try_store<T>();
        return s && s->position(e);
    }
    template <class T>
    bool matches_filter(Entity e, Without<T>*) {
        auto* s = world_->try_store<T>();
        return !s || !s->position(e);
    }
    template <class T>
    bool matches_filter(Entity e, Changed<T>*) {
        auto* s = world_->try_store<T>();
        const auto p = s ? s->position(e) : 0;
        return p && is_newer(s->changed[p - 1], last_run_);
    }
    template <class T>
    bool matches_filter(Entity e, Added<T>*) {
        auto* s = world_->try_store<T>();
        const auto p = s ? s->position(e) : 0;
        return p && is_newer(s->added[p - 1], last_run_);
    }
    bool matches(Entity e) { return (matches_one<Ts>(e) && ...); }

    template <class T>
    detail::item_t<T> fetch(Entity e) {
        auto& s = *world_->try_store<std::remove_const_t<T>>();
        const auto p = s.position(e) - 1;
        if constexpr (std::is_const_v<T>) {
            return s.values[p];
        } else {
            return Mut<T>(&s.values[p], &s.changed[p], this_run_);
        }
    }

    template <class F, class... D>
    void each_impl(F&& f, std::tuple<D...>*) {
        auto* driver = world_->try_store<Driver>();
        if (!driver) return;
        // Index loop: the callback may not add or remove components directly (commands are
        // deferred).
        for (std::size_t i = 0; i < driver->entities.size(); ++i) {
            const Entity e = driver->entities[i];
            if (!matches(e)) continue;
            if constexpr (std::is_invocable_v<F, Entity, detail::item_t<D>...>) {
                f(e, fetch<D>(e)...);
            } else {
                f(fetch<D>(e)...);
            }
        }
    }

    template <class... D>
    std::optional<std::tuple<Entity, detail::item_t<D>...>> single_impl(std::tuple<D...>*) {
        auto* driver = world_->try_store<Driver>();
        if (!driver) return std::nullopt;
        std::optional<Entity> found;
        for (const Entity e : driver->entities) {
            if (!matches(e)) continue;
            if (found) return std::nullopt;
            found = e;
        }
        if (!found) return std::nullopt;
        return std::tuple<Entity, detail::item_t<D>...>(*found, fetch<D>(*found)...);
    }

    template <class... D>
    std::optional<std::tuple<detail::item_t<D>...>> get_impl(Entity e, std::tuple<D...>*) {
        if constexpr (sizeof...(Ts) == 1 && sizeof...(D) == 1) {
            // One component and no filter: its store alone decides, found once. A despawned
            // entity has no components left, so a match is an entity that exists.
            auto* s = world_->try_store<Driver>();
            const std::uint32_t p = s ? s->position(e) : 0;
            if (p == 0) return std::nullopt;
            if constexpr ((std::is_const_v<D> && ...)) {
                return std::tuple<detail::item_t<D>...>(s->values[p - 1]);
            } else {
                return std::tuple<detail::item_t<D>...>(
                    Mut<Driver>(&s->values[p - 1], &s->changed[p - 1], this_run_));
            }
        } else {
            if (!world_->alive(e) || !matches(e)) return std::nullopt;
            return std::tuple<detail::item_t<D>...>(fetch<D>(e)...);
        }
    }

    World* world_;
    Tick last_run_;
    Tick this_run_;
};

}  // namespace framework

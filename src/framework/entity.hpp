#pragma once
// Entity handles: an index into the world's entity table and the generation that index had
// when the entity was made, so a stale handle never reaches a newer entity.

#include <compare>
#include <cstdint>
#include <functional>

namespace framework {

struct Entity {
    std::uint32_t index = UINT32_MAX;
    std::uint32_t generation = 0;

    // Stands for "no entity" wherever a handle is needed but none exists (the keyboard events'
    // window, for one).
    static constexpr Entity placeholder() { return Entity{}; }

    friend constexpr bool operator==(Entity, Entity) = default;
    friend constexpr auto operator<=>(Entity, Entity) = default;
};

}  // namespace framework

template <>
struct std::hash<framework::Entity> {
    std::size_t operator()(framework::Entity e) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{e.generation} << 32) | e.index);
    }
};

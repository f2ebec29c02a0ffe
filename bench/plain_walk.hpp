#pragma once
// The plain walk of a level's BSP tree, the lower bound of the 3D view's walk: the nodes copied
// into a plain array, visited front to back from the viewer with the same side test, each
// sub-sector reached written to a list, and nothing else.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine_core/geometry/components.hpp"
#include "framework/world.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace bench_support {

// The level's BSP tree as plain arrays: a child with the top bit set is a sub-sector.
struct PlainTree {
    struct Node {
        engine_core::geometry::BranchNode partition;
        std::uint32_t right = 0, left = 0;
    };
    static constexpr std::uint32_t LEAF = 0x80000000u;
    std::vector<Node> nodes;
    std::uint32_t root = 0;
    std::vector<std::uint32_t> stack;
    std::vector<std::uint32_t> visited;

    // From the world's LevelMap and the BranchNode components it lists.
    explicit PlainTree(framework::World& world) {
        const auto& map = world.resource<zarn::level::load_level::LevelMap>();
        std::unordered_map<std::uint32_t, std::uint32_t> node_index, leaf_index;
        for (std::uint32_t i = 0; i < map.nodes.size(); ++i)
            node_index[map.nodes[i].entity.index] = i;
        for (std::uint32_t i = 0; i < map.sub_sectors.size(); ++i)
            leaf_index[map.sub_sectors[i].index] = i;
        const auto child = [&](engine_core::geometry::BspChild c) {
            return c.is_node() ? node_index.at(c.entity.index)
                               : leaf_index.at(c.entity.index) | LEAF;
        };
        for (const auto& c : map.nodes) {
            const auto* n = world.get<engine_core::geometry::BranchNode>(c.entity);
            nodes.push_back({*n, child(n->right), child(n->left)});
        }
        root = static_cast<std::uint32_t>(nodes.size() - 1);
        stack.reserve(nodes.size() + 1);
        visited.reserve(map.sub_sectors.size());
    }
    // Every sub-sector, nearest first, as the view walks them.
    void walk(engine_core::geometry::Fixed x, engine_core::geometry::Fixed y) {
        visited.clear();
        stack.push_back(root);
        while (!stack.empty()) {
            const std::uint32_t c = stack.back();
            stack.pop_back();
            if (c & LEAF) {
                visited.push_back(c);
                continue;
            }
            const Node& n = nodes[c];
            if (engine_core::geometry::point_on_back_side(n.partition, x, y)) {
                stack.push_back(n.right);
                stack.push_back(n.left);
            } else {
                stack.push_back(n.left);
                stack.push_back(n.right);
            }
        }
        benchmark::DoNotOptimize(visited.data());
        benchmark::ClobberMemory();
    }
};

}  // namespace bench_support

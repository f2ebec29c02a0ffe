#pragma once
// Checks a level's map records the way the renderer and movement rely on them: a BSP tree whose
// sub-sectors are convex and closed by their segments, segments that lie on their lines and
// cover every side exactly once, and a tree walk (with the engine's own side test) that finds,
// for points all over the level, the sub-sector that holds them.

#include <string>
#include <vector>

#include "framework/result.hpp"
#include "testing/level_builder.hpp"
#include "testing/wad_writer.hpp"

namespace testing_support {

// The sub-sector that walking the tree from the root reaches for the point (16.16), as the 3D
// view and movement walk it: into the left child when the point is on the partition's back
// side or on the line, else into the right child.
std::size_t locate_sub_sector(const std::vector<WadNode>& nodes, std::int32_t x, std::int32_t y);

// Whether the point (map units) lies inside sub-sector k, at least `margin` units from its edges.
bool sub_sector_contains(const BuiltLevel& level, std::size_t k, double x, double y,
                         double margin = 0);

// Every problem found, each as a sentence; empty when the level is sound.
std::vector<std::string> check_level(const BuiltLevel& level);

// The level whose marker lump has the given index, converted from the lumps that follow it with
// the engine's conversions, or the first conversion error.
framework::Result<BuiltLevel> read_level(const std::vector<TestLump>& lumps, std::size_t marker);

}  // namespace testing_support

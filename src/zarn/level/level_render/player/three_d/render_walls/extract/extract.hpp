#pragma once
// The first stage of the wall pipeline: a visited sub-sector becomes the list of its segments.

#include "framework/app.hpp"
#include "framework/entity.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::extract {

// Sent by traverse_bsp_tree, one per visited sub-sector.
struct ExtractSegments {
    framework::Entity sub_sector;  // a SubSector entity
};

// Registers ExtractSegments (unless registered); the Extract set's systems are added here.
struct ExtractPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::player::three_d::render_walls::extract

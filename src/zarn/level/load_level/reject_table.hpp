#pragma once
// The REJECT lump of a level, kept in the level map by load_reject_table.

#include "framework/app.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::reject_table {

struct LoadRejectTablePlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::reject_table

#include "zarn/level/level_render/player/three_d/render_walls/extract/extract.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::extract {

void ExtractPlugin::build(framework::App& app) const {
    app.add_event<ExtractSegments>();
    // extract_segments and update_visplanes follow here, in RenderWallsSet Extract of
    // RenderSubSectorSchedule, run while an ExtractSegments is pending.
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::extract

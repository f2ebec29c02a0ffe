#include "zarn/level/load_level/reject_table.hpp"

namespace zarn::level::load_level::reject_table {

void LoadRejectTablePlugin::build(framework::App& app) const {
    // load_reject_table is added here, with add_loader_systems(app, LoaderSet::RejectTable, ...).
    order_loader_after(app, LoaderSet::RejectTable, LoaderSet::Sectors);
}

}  // namespace zarn::level::load_level::reject_table

// A whole level load on arbitrary map lumps: the input becomes the ten lumps of E1M1 (framing in
// level_input.hpp), which the real loader plugins read through one update of the level frame. The
// load must end either with the level loaded (every record listed, each entity with its component)
// or with an error text, and leave no entity of the level loaded before it. One application
// serves every input, as the program loads level after level into one world (only its lump
// directory is made anew), so each load is a reload after the previous input's level; the first
// input of a run is loaded twice, so that an input found here shows the same on its own, and must
// end the same way both times.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "level_input.hpp"

namespace {

using namespace fuzz_level;

// Loads the level and checks it against its lumps and the level loaded before.
std::vector<std::string> load_and_check(testing_support::LevelApp& app,
                                        const std::vector<TestLump>& lumps,
                                        std::vector<framework::Entity>& previous) {
    const std::vector<std::string> errors = load(app);
    if (errors.empty()) check_loaded(app, lumps);
    for (const framework::Entity e : previous) check(!app.world().alive(e));
    // Assigned into, so that its storage stays from one input to the next.
    const std::vector<framework::Entity> now = level_entities(app.world());
    previous.assign(now.begin(), now.end());
    check(app.world().entity_count() == previous.size());
    return errors;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ReusedLevel level;
    static std::vector<framework::Entity> previous;
    static std::vector<TestLump> lumps;
    lumps_of(std::span(data, size), lumps);
    const bool first_input = level.app == nullptr;
    testing_support::LevelApp& app = level.with_level(lumps, [](const auto& path) {
        auto made = std::make_unique<testing_support::LevelApp>(path);
        made->app.add_plugins(zarn::level::load_level::LoadLevelPlugin{});
        return made;
    });
    const std::vector<std::string> errors = load_and_check(app, lumps, previous);
    if (first_input) check(load_and_check(app, lumps, previous) == errors);
    // From the second input on, a level without a start leaves a player made here, which the
    // next load must despawn too.
    if (!first_input) {
        const std::size_t entities = app.world().entity_count();
        const framework::Entity player = a_player(app, 0, 0);
        if (app.world().entity_count() != entities) previous.push_back(player);
    }
    release_input(app);
    return 0;
}

// A long headless run of the whole program on virtual time, driven by a seeded random script of
// key presses and releases (movement, turning, Tab, zoom, the level keys). After every level load
// it checks that the level's entities match its lumps and that exactly one player exists; once the
// program has settled it checks that no frame allocates and that the heap stays flat: in the last
// half of the run it grows by no more than a small slack beyond what the lump cache took on.
//
//   soak [--frames N] [--seed N] [--iwad FILE] [--trace]
//
// Prints its summary lines and ends with status 0 when every check held, 1 otherwise.

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/geometry/components.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/app.hpp"
#include "framework/input.hpp"
#include "testing/allocation_counter.hpp"
#include "testing/environment.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/soak_memory.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"
#include "zarn/zarn.hpp"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <execinfo.h>
#include <unistd.h>
#endif

namespace {

// --trace: the call stack of each allocation of a steady-state frame on standard error.
#ifdef _WIN32
// Return addresses only: a Windows build carries no symbol table to name them.
void print_call_stack() {
    void* frames[32];
    const USHORT n = CaptureStackBackTrace(0, 32, frames, nullptr);
    for (USHORT i = 0; i < n; ++i) std::fprintf(stderr, "%p\n", frames[i]);
    std::fputs("--\n", stderr);
}
#else
void print_call_stack() {
    void* frames[32];
    const int n = backtrace(frames, 32);
    backtrace_symbols_fd(frames, n, 2);
    (void)!write(2, "--\n", 3);
}
#endif

}  // namespace

namespace {

using framework::KeyCode;
using zarn::level::load_level::LevelMap;
using zarn::level::load_level::LoadLevelDone;
using zarn::level::load_level::LoadLevelLump;
namespace geometry = engine_core::geometry;
namespace load_level = zarn::level::load_level;

struct Options {
    std::uint64_t frames = 100'000;
    std::uint64_t seed = 1;
    std::filesystem::path iwad = BZ_SAMPLE_WAD;
    bool trace = false;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--trace") {
            options.trace = true;
            continue;
        }
        if (i + 1 == argc) return std::nullopt;
        const char* value = argv[++i];
        if (name == "--frames")
            options.frames = std::strtoull(value, nullptr, 10);
        else if (name == "--seed")
            options.seed = std::strtoull(value, nullptr, 10);
        else if (name == "--iwad")
            options.iwad = value;
        else
            return std::nullopt;
    }
    return options;
}

#if defined(__SANITIZE_ADDRESS__)
#define BZ_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BZ_SOAK_ASAN 1
#endif
#endif

#ifdef BZ_SOAK_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes allocated and not yet freed. Under AddressSanitizer, freed memory waits in its quarantine
// before it is reused, so its allocator's own count is read rather than resident memory.
std::uint64_t heap_bytes() {
#ifdef BZ_SOAK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    // The C runtime's heap, block by block: the blocks in use.
    _HEAPINFO entry{};
    std::uint64_t used = 0;
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) used += entry._size;
    }
    return used;
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Resident memory in bytes.
#ifdef _WIN32
std::uint64_t resident_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
}
#else
std::uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}
#endif

// What the soak's own systems saw of the level loads.
struct LoadWatch {
    std::optional<std::size_t> marker;  // of the last load served
    std::uint64_t loads_done = 0;
};

void watch_lumps(framework::EventReader<LoadLevelLump> lumps, framework::ResMut<LoadWatch> watch) {
    for (const LoadLevelLump& lump : lumps.read()) watch->marker = lump.marker_lump;
}

void watch_done(framework::EventReader<LoadLevelDone> done, framework::ResMut<LoadWatch> watch) {
    for (const LoadLevelDone& d : done.read()) {
        (void)d;
        ++watch->loads_done;
    }
}

template <class C>
std::size_t component_count(framework::World& world) {
    auto* store = world.try_store<C>();
    return store ? store->values.size() : 0;
}

// Checks the loaded level against the lumps after its marker; returns the failures as text.
std::vector<std::string> check_level(framework::World& world, std::size_t marker) {
    auto& wad = world.resource<engine_core::wad_system::WadSystem>();
    const LevelMap& map = world.resource<LevelMap>();
    std::vector<std::string> failures;
    const auto records = [&](std::size_t offset, std::size_t record_size) -> std::size_t {
        const auto entry = wad.lump_entry_at(marker + offset);
        return entry ? entry->size / record_size : 0;
    };
    const auto expect = [&](const char* what, std::size_t lump, std::size_t listed,
                            std::size_t entities) {
        if (lump != listed || lump != entities)
            failures.push_back(std::string(what) + ": lump " + std::to_string(lump) + ", listed " +
                               std::to_string(listed) + ", entities " + std::to_string(entities));
    };
    expect("vertexes", records(load_level::VERTEXES_OFFSET, 4), map.vertexes.size(),
           component_count<geometry::Vertex>(world));
    expect("lines", records(load_level::LINEDEFS_OFFSET, 14), map.lines.size(),
           component_count<geometry::Line>(world));
    expect("sides", records(load_level::SIDEDEFS_OFFSET, 30), map.sides.size(),
           component_count<geometry::Side>(world));
    expect("sectors", records(load_level::SECTORS_OFFSET, 26), map.sectors.size(),
           component_count<geometry::Sector>(world));
    expect("segments", records(load_level::SEGS_OFFSET, 12), map.segments.size(),
           component_count<geometry::Segment>(world));
    expect("sub-sectors", records(load_level::SSECTORS_OFFSET, 4), map.sub_sectors.size(),
           component_count<geometry::SubSector>(world));
    const std::size_t nodes = records(load_level::NODES_OFFSET, 28);
    std::size_t listed_nodes = 0;
    for (const geometry::BspChild& child : map.nodes) listed_nodes += child.is_node() ? 1 : 0;
    expect("nodes", nodes, listed_nodes, component_count<geometry::BranchNode>(world));
    expect("things", records(load_level::THINGS_OFFSET, 10), map.things.size(), map.things.size());
    const std::size_t players = component_count<zarn::level::map_object::Player>(world);
    if (players != 1) failures.push_back("players: " + std::to_string(players));
    return failures;
}

// The keys the script plays; the level keys are pressed for one frame at a time.
constexpr std::array<KeyCode, 12> PLAY_KEYS{
    KeyCode::ArrowUp,   KeyCode::ArrowDown,  KeyCode::ArrowLeft, KeyCode::ArrowRight,
    KeyCode::ShiftLeft, KeyCode::ShiftRight, KeyCode::AltLeft,   KeyCode::Comma,
    KeyCode::Period,    KeyCode::Tab,        KeyCode::Equal,     KeyCode::Minus};
constexpr std::array<KeyCode, 7> LEVEL_KEYS{KeyCode::Numpad1, KeyCode::Numpad2, KeyCode::Numpad3,
                                            KeyCode::Numpad4, KeyCode::Numpad5, KeyCode::Numpad6,
                                            KeyCode::Numpad7};

void send_key(framework::World& world, KeyCode key, framework::ButtonState state) {
    world.resource<framework::Events<framework::KeyboardInput>>().send(framework::KeyboardInput{
        key, framework::LogicalKey{}, state, framework::Entity::placeholder()});
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: soak [--frames N] [--seed N] [--iwad FILE] [--trace]\n");
        return 2;
    }
    testing_support::set_environment("SDL_VIDEODRIVER", "dummy", false);
    testing_support::set_environment("SDL_AUDIODRIVER", "dummy", false);
    const std::filesystem::path iwad = std::filesystem::absolute(options->iwad);
    const testing_support::ScratchFolder work;
    const testing_support::CurrentFolderGuard in_work{work.path};

    framework::App app;
    framework::ManualClock clock;
    zarn::build_app(app, {"brem-zarn", "--nogui", "--iwad", iwad.string()});
    app.world().insert_resource(LoadWatch{});
    app.add_systems(framework::Stage::FixedPreUpdate, framework::system<&watch_lumps>());
    app.add_systems(framework::Stage::Last, framework::system<&watch_done>());
    app.set_clock(clock.clock());
    app.finish_plugins();
    app.cleanup_plugins();
    framework::World& world = app.world();

    std::mt19937_64 random(options->seed);
    std::array<bool, PLAY_KEYS.size()> held{};
    std::optional<KeyCode> level_key_down;
    std::uint64_t checked_loads = 0, failures = 0, allocating_frames = 0, steady_allocations = 0;
    // The markers of the levels loaded so far, and the frame of the last first load of one.
    std::vector<std::size_t> loaded_markers;
    loaded_markers.reserve(LEVEL_KEYS.size() + 1);
    std::uint64_t last_new_level = 0;
    std::uint64_t filling_frames = 0;
    std::array<bool, 2> first_frame_in_view{true, true};
    std::uint64_t resident_after_warm_up = 0, peak_resident = 0;
    std::vector<testing_support::MemorySample> memory;
    memory.reserve(options->frames + 2);
    const auto sample_memory = [&](std::uint64_t frame) {
        memory.push_back(
            {frame, heap_bytes(),
             world.resource<engine_core::wad_system::WadSystem>().lump_cache.weight()});
    };
    constexpr std::uint64_t WARM_UP = 1'000;
    const auto started = std::chrono::steady_clock::now();

    for (std::uint64_t frame = 0; frame < options->frames; ++frame) {
        // The script: release a level key after one frame, now and then press one; toggle play
        // keys.
        if (level_key_down) {
            send_key(world, *level_key_down, framework::ButtonState::Released);
            level_key_down.reset();
        } else if (random() % 400 == 0) {
            level_key_down = LEVEL_KEYS[random() % LEVEL_KEYS.size()];
            send_key(world, *level_key_down, framework::ButtonState::Pressed);
        }
        if (random() % 6 == 0) {
            const std::size_t k = random() % PLAY_KEYS.size();
            held[k] = !held[k];
            send_key(world, PLAY_KEYS[k],
                     held[k] ? framework::ButtonState::Pressed : framework::ButtonState::Released);
        }
        // Frame times of 5 to 45 ms: none, one or two fixed steps a frame.
        clock.advance(std::chrono::microseconds(5'000 + random() % 40'000));

        const std::uint64_t loads_before = world.resource<LoadWatch>().loads_done;
        auto& wad = world.resource<engine_core::wad_system::WadSystem>();
        const std::uint64_t fills_before = wad.cache_fills;
        const bool trace = options->trace && frame >= WARM_UP && !level_key_down;
        if (trace) std::fprintf(stderr, "== frame %llu\n", static_cast<unsigned long long>(frame));
        if (trace) testing_support::set_allocation_hook(&print_call_stack);
        const std::uint64_t allocations_before = testing_support::allocation_count();
        app.update();
        const std::uint64_t allocated = testing_support::allocation_count() - allocations_before;
        testing_support::set_allocation_hook(nullptr);

        if (const auto* error = engine_core::app::pending_exit_error(world)) {
            std::printf("soak: frame %llu ended with an error: %s\n",
                        static_cast<unsigned long long>(frame), error->text.c_str());
            return 1;
        }
        LoadWatch& watch = world.resource<LoadWatch>();
        const bool loaded = watch.loads_done != loads_before;
        if (loaded && watch.marker) {
            if (std::find(loaded_markers.begin(), loaded_markers.end(), *watch.marker) ==
                loaded_markers.end()) {
                loaded_markers.push_back(*watch.marker);
                last_new_level = frame;
            }
            ++checked_loads;
            for (const std::string& failure : check_level(world, *watch.marker)) {
                ++failures;
                std::printf("soak: frame %llu, level at lump %zu: %s\n",
                            static_cast<unsigned long long>(frame), *watch.marker, failure.c_str());
            }
        }
        // A frame that served a level request, asked for one, or read a lump into the cache for
        // the first time (a flat not seen before) is not a steady-state frame.
        // Nor is the first frame drawn in each view after a load: it sizes the view's buffers for
        // the new level.
        const bool requested = level_key_down.has_value();
        const auto view = static_cast<std::size_t>(
            world
                .resource<
                    framework::CurrentState<zarn::level::level_render::player::PlayerViewMode>>()
                .value);
        bool first_in_view = false;
        if (loaded)
            first_frame_in_view = {true, true};
        else
            first_in_view = std::exchange(first_frame_in_view[view], false);
        const bool filled = wad.cache_fills != fills_before;
        if (filled) ++filling_frames;
        if (frame >= WARM_UP && !loaded && !requested && !filled && !first_in_view &&
            allocated != 0) {
            if (allocating_frames < 5)
                std::printf("soak: frame %llu allocated %llu times\n",
                            static_cast<unsigned long long>(frame),
                            static_cast<unsigned long long>(allocated));
            ++allocating_frames;
            steady_allocations += allocated;
        }
        if (frame == WARM_UP) resident_after_warm_up = resident_bytes();
        if (frame % 1000 == 0) peak_resident = std::max(peak_resident, resident_bytes());
        // Every frame: the heap follows the level loaded, and a level's own peak must not be
        // missed between samples.
        if (frame >= WARM_UP) sample_memory(frame);
    }

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::uint64_t resident_at_end = resident_bytes();
    peak_resident = std::max(peak_resident, resident_at_end);
    if (options->frames > WARM_UP + 1) sample_memory(options->frames - 1);
    const testing_support::MemoryTrend trend =
        testing_support::memory_trend(memory, testing_support::MEMORY_SLACK, last_new_level);

    std::printf("soak: %llu frames in %.1f s, %.0f frames per second\n",
                static_cast<unsigned long long>(options->frames), seconds,
                static_cast<double>(options->frames) / seconds);
    std::printf("soak: %llu level loads checked, %llu failures\n",
                static_cast<unsigned long long>(checked_loads),
                static_cast<unsigned long long>(failures));
    std::printf("soak: frames that read a lump into the cache: %llu\n",
                static_cast<unsigned long long>(filling_frames));
    std::printf("soak: steady-state frames that allocated: %llu (%llu allocations)\n",
                static_cast<unsigned long long>(allocating_frames),
                static_cast<unsigned long long>(steady_allocations));
    const auto mib = [](double bytes) { return bytes / 1048576.0; };
    if (memory.size() >= 2) {
        std::printf(
            "soak: heap %.1f MiB after the warm-up, %.1f MiB at the end; lump cache %.1f to "
            "%.1f MiB\n",
            mib(static_cast<double>(memory.front().heap_bytes)),
            mib(static_cast<double>(memory.back().heap_bytes)),
            mib(static_cast<double>(memory.front().cache_bytes)),
            mib(static_cast<double>(memory.back().cache_bytes)));
        std::printf(
            "soak: heap beyond the lump cache after frame %llu (the last half, after every level's "
            "first load) above its earlier peak: %.1f KiB (at most %.0f KiB)\n",
            static_cast<unsigned long long>(trend.from_frame),
            static_cast<double>(trend.last_half_growth) / 1024.0,
            static_cast<double>(testing_support::MEMORY_SLACK) / 1024.0);
    } else {
        std::printf("soak: the heap is not checked in a run no longer than the warm-up\n");
    }
    std::printf(
        "soak: resident memory %.1f MiB after the warm-up, %.1f MiB at the end, peak %.1f MiB\n",
        mib(static_cast<double>(resident_after_warm_up)), mib(static_cast<double>(resident_at_end)),
        mib(static_cast<double>(peak_resident)));
    const bool passed = failures == 0 && allocating_frames == 0 && trend.flat && checked_loads > 0;
    std::printf("soak: %s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}

#pragma once
// The parsed command line: one field per option, in declared order. Created once while the
// application is built and shared, read-only, by every system and resource that needs it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework {
class App;
}

namespace engine_core::command_line {

// Value of "--game".
enum class GameChoice : std::uint8_t {
    Zarn = 0,
    Caldrin = 1,
    Morvane = 2,
    Tessary = 3,
};

// Value of "--pack".
enum class MissionPack : std::uint8_t {
    Zarn2 = 0,
    Korrin = 1,
    Vexaria = 2,
};

// Value of "--gameversion": the executable version to emulate.
enum class GameVersionChoice : std::uint8_t {
    Plim = 0,
    V1_2 = 1,
    V1_666 = 2,
    V1_7 = 3,
    V1_8 = 4,
    V1_9 = 5,
    Final = 6,
    Final2 = 7,
    Nulvo = 8,
    Ultimate = 9,
};

// Value of "--skill": 0 to 4 for skills 1 to 5, or 255 (no monsters).
enum class SkillLevel : std::uint8_t {};

struct CommandLine {
    std::vector<std::filesystem::path> add_all;
    std::vector<std::filesystem::path> add_flats;
    std::vector<std::filesystem::path> add_sprites;
    bool alt_death = false;
    bool avg = false;
    bool cdrom = false;
    std::optional<std::filesystem::path> config;
    bool death_match = false;
    bool dedicated = false;
    std::vector<std::filesystem::path> deh;
    bool dev_mode = false;
    bool disable_autoload = false;
    bool disable_gui = false;
    bool disable_monsters = false;
    std::optional<std::int32_t> dup;
    std::optional<std::int32_t> episode;
    std::optional<std::filesystem::path> extra_config;
    std::optional<std::int32_t> extra_tics;
    bool fast = false;
    std::vector<std::filesystem::path> file;
    std::optional<GameChoice> game;
    std::optional<GameVersionChoice> game_version;
    std::optional<std::filesystem::path> iwad;
    std::optional<std::int32_t> load_game;
    bool local_search = false;
    bool long_tics = false;
    std::vector<std::filesystem::path> merge;
    std::optional<std::filesystem::path> net_log;
    std::optional<MissionPack> pack;
    std::optional<std::uint16_t> port;
    std::optional<std::filesystem::path> play_demo;
    bool respawn = false;
    std::vector<std::filesystem::path> response;
    std::optional<std::filesystem::path> save_dir;
    bool short_tics = false;
    std::optional<SkillLevel> skill;
    std::optional<std::int32_t> timer;
    std::optional<std::uint16_t> turbo;  // percent, 10 to 400
    std::vector<std::string> warp;
    std::vector<std::string> wart;

    friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// The resource in the world: inserted once as a main-thread-only resource; FileSystem and
// VideoSystem keep further references to the same record.
using SharedCommandLine = std::shared_ptr<const CommandLine>;

// Reads the response files, parses the options and inserts the SharedCommandLine, all in its
// build. A response-file error or too many arguments ends the program with status 101; help and
// version end it with 0, a usage error with 2.
struct CommandLinePlugin {
    std::vector<std::string> arguments;  // the process's arguments, the program's path first

    void build(framework::App& app) const;
};

// The process's arguments as CommandLinePlugin takes them.
std::vector<std::string> process_arguments(int argc, const char* const* argv);

}  // namespace engine_core::command_line

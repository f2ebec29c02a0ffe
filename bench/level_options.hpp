#pragma once
// The options of the benchmarks that run on the levels of a data file: `--iwad FILE` names the
// data file (the sample by default) and `--level NAME` one level of it. Every other argument is
// left for the benchmark library.

#include <fmt/format.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "testing/sample_wad.hpp"

namespace bench_options {

struct LevelOptions {
    std::string data_file;
    std::string level;        // empty: the benchmark's own choice of levels
    std::vector<char*> rest;  // the program's name and the arguments not taken
};

// Takes `--iwad FILE` and `--level NAME` out of the arguments; either without its value ends the
// program with a message.
inline LevelOptions parse_level_options(int argc, char** argv, std::string default_data_file) {
    LevelOptions options{std::move(default_data_file), {}, {argv[0]}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg != "--iwad" && arg != "--level") {
            options.rest.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) {
            fmt::print(stderr, "{} needs a value\n", arg);
            std::exit(2);
        }
        (arg == "--iwad" ? options.data_file : options.level) = argv[++i];
    }
    return options;
}

// The markers of the levels to run: the one named; else every level of the sample when the data
// file is the sample; else E1M1.
inline std::vector<std::string> chosen_levels(const LevelOptions& options,
                                              std::string_view sample_file) {
    if (!options.level.empty()) return {options.level};
    if (options.data_file != sample_file) return {"E1M1"};
    std::vector<std::string> markers;
    for (const auto& level : testing_support::sample_levels()) markers.push_back(level.marker);
    return markers;
}

}  // namespace bench_options

#include "engine_core/command_line/options.hpp"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <array>
#include <charconv>
#include <exception>
#include <limits>
#include <span>
#include <sstream>
#include <utility>

#include "engine_core/text/text.hpp"

namespace engine_core::command_line {

namespace {

// The most bytes of a value that an error message repeats.
constexpr std::size_t SHOWN_VALUE_LIMIT = 256;

template <class E>
struct Word {
    std::string_view word;
    E value;
    std::string_view title;  // shown beside the word in the help, when there is one
};

constexpr std::array<Word<GameChoice>, 4> GAME_WORDS{{
    {"zarn", GameChoice::Zarn, ""},
    {"caldrin", GameChoice::Caldrin, ""},
    {"morvane", GameChoice::Morvane, ""},
    {"tessary", GameChoice::Tessary, ""},
}};

constexpr std::array<Word<MissionPack>, 3> PACK_WORDS{{
    {"zarn2", MissionPack::Zarn2, ""},
    {"korrin", MissionPack::Korrin, ""},
    {"vexaria", MissionPack::Vexaria, ""},
}};

constexpr std::array<Word<GameVersionChoice>, 10> GAME_VERSION_WORDS{{
    {"plim", GameVersionChoice::Plim, "Plim Quest"},
    {"1.2", GameVersionChoice::V1_2, "Zarn 1.2"},
    {"1.666", GameVersionChoice::V1_666, "Zarn 1.666"},
    {"1.7", GameVersionChoice::V1_7, "Zarn 1.7/1.7a"},
    {"1.8", GameVersionChoice::V1_8, "Zarn 1.8"},
    {"1.9", GameVersionChoice::V1_9, "Zarn 1.9"},
    {"final", GameVersionChoice::Final, "Final Zarn"},
    {"final2", GameVersionChoice::Final2, "Final Zarn (alt)"},
    {"nulvo", GameVersionChoice::Nulvo, "Nulvo"},
    {"ultimate", GameVersionChoice::Ultimate, "Ultimate Zarn"},
}};

// A value as an error message shows it: a NUL character cannot be printed as it stands, and a
// value of more than a few hundred bytes is cut (between characters) with the cut marked.
std::string shown(std::string_view value) {
    std::string_view kept = value;
    if (kept.size() > SHOWN_VALUE_LIMIT) {
        std::size_t end = SHOWN_VALUE_LIMIT;
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
        kept = kept.substr(0, end);
    }
    std::string text;
    for (char c : kept) {
        if (c == '\0') {
            text += "\\0";
        } else {
            text += c;
        }
    }
    if (kept.size() < value.size())
        text += fmt::format("[... {} more bytes]", value.size() - kept.size());
    return text;
}

std::string rejection(std::string_view value, std::string_view reason) {
    return fmt::format("invalid value '{}': {}", shown(value), reason);
}

// A value-rewriting check: `convert` takes the value text and gives the canonical text the
// parser then converts, or a reason for rejecting it. The empty description keeps the value
// name in the help as declared.
template <class Convert>
CLI::Validator value_parser(Convert convert) {
    return CLI::Validator(
        [convert](std::string& value) -> std::string {
            framework::Result<std::string> canonical = convert(value);
            if (!canonical) return rejection(value, canonical.error());
            value = std::move(*canonical);
            return {};
        },
        "");
}

// Decimal digits with an optional sign, within the range of T. The parser itself would also read
// hexadecimal, octal and leading blanks; these options take decimal numbers only.
template <class T>
CLI::Validator decimal() {
    return value_parser([](std::string_view text) -> framework::Result<std::string> {
        const auto reason =
            fmt::format("not a decimal number from {} to {}", std::numeric_limits<T>::min(),
                        std::numeric_limits<T>::max());
        std::string_view digits = text;
        bool negative = false;
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return framework::fail(reason);
        }
        std::int64_t magnitude = 0;
        for (char c : digits) {
            magnitude = magnitude * 10 + (c - '0');
            if (magnitude > std::int64_t{1} << 32) return framework::fail(reason);
        }
        const std::int64_t number = negative ? -magnitude : magnitude;
        if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
            return framework::fail(reason);
        }
        return std::to_string(number);
    });
}

template <class E, std::size_t N>
CLI::Validator choice(const std::array<Word<E>, N>& words) {
    return value_parser([&words](std::string_view text) -> framework::Result<std::string> {
        for (const Word<E>& word : words) {
            if (word.word == text) return std::to_string(static_cast<unsigned>(word.value));
        }
        std::string list;
        for (const Word<E>& word : words)
            list += fmt::format("{}{}", list.empty() ? "" : ", ", word.word);
        return framework::fail("not one of " + list);
    });
}

// The help text of a choice option, followed by its list of possible values.
template <class E, std::size_t N>
std::string with_possible_values(std::string_view help, const std::array<Word<E>, N>& words) {
    std::string text = fmt::format("{}\nPossible values:", help);
    std::size_t width = 0;
    for (const Word<E>& word : words) width = std::max(width, word.word.size());
    for (const Word<E>& word : words) {
        if (word.title.empty()) {
            text += fmt::format("\n  {}", word.word);
        } else {
            text += fmt::format("\n  {:<{}}  {}", word.word, width, word.title);
        }
    }
    return text;
}

// A hyphen and a decimal number: digits, with at most one decimal point after the first.
bool is_negative_number(std::string_view text) {
    if (text.size() < 2 || text[0] != '-' || text[1] < '0' || text[1] > '9') return false;
    bool point = false;
    for (char c : text.substr(2)) {
        if (c == '.' && !point) {
            point = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Stands in, for the parser, for an element that begins with a hyphen but names no declared
// option: the parser takes the stand-in for an unknown option (never for a value) and lists it
// among the stray arguments, where `stray_list` puts the element back.
std::string stand_in(std::size_t index) {
    return fmt::format("--\x01{}", index);
}

// Every element that begins with a hyphen is an option, except the value of "--turbo" and a
// negative number after "--skill"; the parser on its own would also take an option word or an
// undeclared "-5" as a value. So before the parser sees the list: an element beginning with a
// hyphen that names no declared option is replaced by a stand-in (kept in `unknown`), which the
// parser reports as a stray argument in its place; a flag written with '=' has a value it cannot
// take; an option that takes a value, written without '=' and followed by such an element,
// lacks its value; "--name=" stands for "--name" and an empty value, which the parser would read
// as "--name" alone; and "--turbo" followed by an element that begins with a hyphen but names no
// declared option is joined into "--turbo=value". A fault found here ends the list in front of
// the element at fault and is stored in `fault`, so that what comes before it (help, version or
// an earlier error) is reported first.
std::vector<std::string> check_hyphens(const CLI::App& app, std::vector<std::string> arguments,
                                       std::vector<std::string>& unknown,
                                       std::exception_ptr& fault) {
    const auto option_named = [&app](std::string_view element) -> const CLI::Option* {
        if (element.starts_with("--")) {
            return app.get_option_no_throw(std::string(element.substr(0, element.find('='))));
        }
        if (element.size() < 2) return nullptr;
        return app.get_option_no_throw(std::string(element.substr(0, 2)));
    };
    std::vector<std::string> result;
    result.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string& element = arguments[i];
        if (element == "--") {
            // Everything after it is a stray argument; one that looks like a stand-in is given one.
            for (; i < arguments.size(); ++i) {
                if (arguments[i].starts_with("--\x01")) {
                    result.push_back(stand_in(unknown.size()));
                    unknown.push_back(std::move(arguments[i]));
                } else {
                    result.push_back(std::move(arguments[i]));
                }
            }
            break;
        }
        if (!element.starts_with('-')) {
            result.push_back(std::move(element));
            continue;
        }
        const CLI::Option* option = option_named(element);
        if (option == nullptr) {
            result.push_back(stand_in(unknown.size()));
            unknown.push_back(std::move(element));
            continue;
        }
        const bool long_form = element.starts_with("--");
        const std::size_t equals = element.find('=');
        if (option->get_items_expected_max() == 0) {
            if (long_form && equals != std::string::npos) {
                fault = std::make_exception_ptr(CLI::ArgumentMismatch(
                    fmt::format("{}: takes no value, but was given '{}'", option->get_name(),
                                shown(std::string_view(element).substr(equals + 1)))));
                break;
            }
            result.push_back(std::move(element));
            continue;
        }
        const bool takes_value = long_form;
        if (takes_value && equals == element.size() - 1) {
            element.pop_back();
            result.push_back(std::move(element));
            result.emplace_back();
            continue;
        }
        if (!takes_value || equals != std::string::npos || i + 1 == arguments.size() ||
            !arguments[i + 1].starts_with('-')) {
            result.push_back(std::move(element));
            continue;
        }
        const std::string& next = arguments[i + 1];
        if (element == "--turbo") {
            if (next != "--" && option_named(next) == nullptr) {
                result.push_back("--turbo=" + next);
                ++i;
            } else {
                result.push_back(std::move(element));
            }
            continue;
        }
        if (element != "--skill" || !is_negative_number(next)) {
            fault = std::make_exception_ptr(CLI::ArgumentMismatch(
                fmt::format("{}: 1 required {} missing: '{}' is read as an option",
                            option->get_name(), option->get_type_name(), shown(next))));
            break;
        }
        result.push_back(std::move(element));
        result.push_back(std::move(arguments[++i]));
    }
    return result;
}

// The stray arguments the parser left, in command-line order, each as a message shows it, with
// the elements behind the stand-ins put back.
std::vector<std::string> stray_list(const CLI::App& app, const std::vector<std::string>& unknown) {
    std::vector<std::string> strays;
    for (const std::string& element : app.remaining()) {
        std::string_view text = element;
        if (text.starts_with("--\x01")) {
            std::size_t index = 0;
            const auto digits = text.substr(3);
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), index);
            if (error == std::errc() && end == digits.data() + digits.size() &&
                index < unknown.size()) {
                text = unknown[index];
            }
        }
        strays.push_back(shown(text));
    }
    return strays;
}

}  // namespace

framework::Result<SkillLevel> parse_skill(std::string_view value) {
    if (value.empty()) return framework::fail("Empty skill level");
    // Compared as a code point: a first byte of 0x80 or more begins a character above '5'.
    const auto c = static_cast<unsigned char>(value.front());
    if (c < '1') return SkillLevel{255};
    if (c > '5') return SkillLevel{4};
    return SkillLevel(c - '1');
}

framework::Result<std::uint16_t> parse_turbo(std::string_view value) {
    if (value.empty()) return 200;
    if (value.find('\0') != std::string_view::npos) return framework::fail("holds a NUL character");
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    // Saturates at the 32-bit range, as the number is accumulated.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        magnitude = std::min(magnitude * 10 + (value[i] - '0'), limit);
    }
    const std::int64_t number = negative ? -magnitude : magnitude;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(number, 10, 400));
}

framework::Expected<CommandLine, ParserExit> parse_command_line(
    const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string turbo;

    CLI::App app{"", std::string(COMMAND_NAME)};
    app.set_version_flag("-V,--version", fmt::format("{} {}", COMMAND_NAME, COMMAND_VERSION));
    // Every name column is at least this wide, so each help text starts on the line below.
    app.get_formatter()->column_width(6);

    // Values are UTF-8 text; a path is made from them as such (on Windows the parser's own
    // conversion would read them in the system's narrow code page).
    const auto path_list = [&app](const char* name, std::vector<std::filesystem::path>& field,
                                  const char* help) {
        app.add_option_function<std::vector<std::string>>(
               name,
               [&field](const std::vector<std::string>& values) {
                   for (const std::string& value : values)
                       field.push_back(text::path_from_utf8(value));
               },
               help)
            ->type_name("FILES");
    };
    const auto path = [&app](const char* name, std::optional<std::filesystem::path>& field,
                             const char* value_name, const char* help) {
        app.add_option_function<std::string>(
               name, [&field](const std::string& value) { field = text::path_from_utf8(value); },
               help)
            ->type_name(value_name);
    };
    const auto flag = [&app](const char* name, bool& field, const char* help) {
        app.add_flag(name, field, help)->disable_flag_override();
    };
    const auto integer = [&app](const char* name, std::optional<std::int32_t>& field,
                                const char* value_name, const char* help) {
        app.add_option(name, field, help)
            ->type_name(value_name)
            ->transform(decimal<std::int32_t>());
    };

    path_list("--aa", line.add_all, "Equivalent to \"--af <files> --as <files>\"");
    path_list("--af", line.add_flats,
              "Merge the flats of the given files into the main IWAD directory");
    path_list("--as", line.add_sprites,
              "Merge the sprites of the given files into the main IWAD directory");
    flag("--altdeath", line.alt_death,
         "Start a deathmatch 2.0 game. Weapons do not stay in place and all items respawn after 30 "
         "seconds");
    flag("--avg", line.avg, "End each level after 20 minutes, as timed league games do");
    flag("--cdrom", line.cdrom,
         "Save configuration data and savegames in c:\\zarndata, allowing play from CD. (windows "
         "only)");
    path("--config", line.config, "FILE",
         "Load main configuration from the specified file, instead of the default");
    flag("--deathmatch", line.death_match, "Start a deathmatch game");
    flag("--dedicated", line.dedicated,
         "Start a dedicated server, routing packets but not participating in the game itself");
    path_list("--deh", line.deh, "Load the given patch files");
    flag("--devparm", line.dev_mode,
         "Developer mode: F1 saves a screenshot in the current working directory");
    flag("--noautoload", line.disable_autoload, "Disable auto-loading of .wad and .deh files");
    flag("--nogui", line.disable_gui,
         "If specified, don't show a GUI window for error messages when the game exits with an "
         "error");
    flag("--nomonsters", line.disable_monsters, "Disable monsters");
    integer("--dup", line.dup, "N",
            "Reduce the resolution of the game by a factor of N, reducing the amount of network "
            "bandwidth needed");
    integer("--episode", line.episode, "EPISODE", "Start playing on episode n (1-4)");
    path("--extraconfig", line.extra_config, "FILE",
         "Load additional configuration from the specified file, instead of the default");
    integer("--extratics", line.extra_tics, "EXTRA_TICS",
            "Send n extra tics in every packet as insurance against dropped packets");
    flag("--fast", line.fast, "Monsters move faster");
    path_list("--file", line.file, "Load the specified PWAD files");
    app.add_option(
           "--game", line.game,
           with_possible_values("Specify the game to configure the settings for", GAME_WORDS))
        ->type_name("GAME")
        ->transform(choice(GAME_WORDS));
    app.add_option("--gameversion", line.game_version,
                   with_possible_values("Emulate a specific version of Zarn", GAME_VERSION_WORDS))
        ->type_name("GAME_VERSION")
        ->transform(choice(GAME_VERSION_WORDS));
    path("--iwad", line.iwad, "FILE", "Specify an IWAD file to use");
    integer("--loadgame", line.load_game, "SAVEGAME", "Load the game in slot SAVEGAME");
    flag("--localsearch", line.local_search, "Search the local LAN for running servers");
    flag("--longtics", line.long_tics, "Record a high resolution \"Zarn 1.91\" demo");
    path_list("--merge", line.merge, "Merge the given PWAD files into the main IWAD directory");
    path("--netlog", line.net_log, "NET_LOG",
         "Sets debug log file path for the network code. If this is absent, then no log will be "
         "created");
    app.add_option("--pack", line.pack,
                   with_possible_values(
                       "Explicitly specify a Zarn II \"mission pack\" to run as, instead of "
                       "detecting it based on the filename",
                       PACK_WORDS))
        ->type_name("PACK")
        ->transform(choice(PACK_WORDS));
    app.add_option("--port", line.port,
                   "Use the specified UDP port for communications, instead of the default (2342)")
        ->type_name("PORT")
        ->transform(decimal<std::uint16_t>());
    path("--playdemo", line.play_demo, "DEMO", "Play back the demo named demo.lmp");
    flag("--respawn", line.respawn, "Monsters respawn after being killed");
    path_list("--response", line.response,
              "Load extra command line arguments from the given response file");
    path("--savedir", line.save_dir, "DIRECTORY",
         "Specify a path from which to load and save games. If the directory does not exist then "
         "it will "
         "automatically be created");
    flag("--shorttics", line.short_tics,
         "Play with low turning resolution to emulate demo recording");
    app.add_option(
           "--skill", line.skill,
           "Set the game skill, 1-5 (1: easiest, 5: hardest). A skill of 0 disables all monsters")
        ->type_name("SKILL")
        ->transform(value_parser([](std::string_view text) -> framework::Result<std::string> {
            auto level = parse_skill(text);
            if (!level) return framework::fail(level.error());
            return std::to_string(static_cast<unsigned>(*level));
        }));
    integer("--timer", line.timer, "N", "For multiplayer games: exit each level after N minutes");
    CLI::Option* turbo_option =
        app.add_option("--turbo", turbo,
                       "Turbo mode. The player's speed is multiplied by x%. If unspecified, x "
                       "defaults to 200. "
                       "Values are rounded up to 10 and down to 400")
            ->type_name("TURBO")
            ->expected(0, 1)
            ->check(CLI::Validator(
                [](std::string& value) -> std::string {
                    auto percent = parse_turbo(value);
                    return percent ? std::string() : rejection(value, percent.error());
                },
                ""));
    app.add_option("--warp", line.warp,
                   "Start a game immediately, warping to ExMy (Zarn 1) or MAPxy (Zarn 2)")
        ->type_name("<X> <Y> | <XY>")
        ->expected(1, 2)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option* wart_option =
        app.add_option(
               "--wart", line.wart,
               "This is an earlier version of --warp and should NOT be used. If used, the game "
               "will simply "
               "ignore it and run as if it was not present")
            ->type_name("WART")
            ->expected(1, 2)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

    // A third value after "--warp" or "--wart" is left to the parser as a stray argument (above);
    // the parser wants the arguments after the program's name, last first.
    std::exception_ptr fault;
    std::vector<std::string> unknown;
    std::vector<std::string> rest = check_hyphens(
        app,
        arguments.empty() ? std::vector<std::string>{}
                          : std::vector<std::string>(arguments.begin() + 1, arguments.end()),
        unknown, fault);
    std::reverse(rest.begin(), rest.end());
    const auto parser_exit = [&app](const CLI::ParseError& e) {
        std::ostringstream output;
        std::ostringstream error;
        const int code = app.exit(e, output, error);
        return framework::Unexpected(ParserExit{code == 0 ? 0 : 2, output.str(), error.str()});
    };
    try {
        app.parse(rest);
        if (fault) std::rethrow_exception(fault);
    } catch (const CLI::ExtrasError&) {
        // The parser's own list runs last first and repeats the stand-ins.
        std::vector<std::string> strays = stray_list(app, unknown);
        std::reverse(strays.begin(), strays.end());
        return parser_exit(CLI::ExtrasError(std::move(strays)));
    } catch (const CLI::ParseError& e) {
        // "--wart" is left out of the help only: hidden from the start, it would have no name in
        // the parser's messages.
        if (dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
            dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr) {
            wart_option->group("");
        }
        return parser_exit(e);
    }

    if (turbo_option->count() > 0) line.turbo = parse_turbo(turbo).value_or(200);
    if (line.avg && !line.timer) line.timer = 20;
    return line;
}

}  // namespace engine_core::command_line

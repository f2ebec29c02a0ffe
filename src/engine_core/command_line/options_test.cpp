/*
 * Pins down what the command line accepts, stores and prints. The two value parsers are called
 * directly; the rest goes through parse_command_line, with a program name placed in front as
 * element 0. A successful parse is compared with a whole CommandLine, so a field that changes
 * unexpectedly fails the row as well. A parse that ends the program is judged by its ParserExit:
 * status 2 with text for standard error, or status 0 with text for standard output. Error messages
 * are matched by fragments, so the wording around them may change.
 */
#include "engine_core/command_line/options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engine_core::command_line {
namespace {

using testing::HasSubstr;
using Args = std::vector<std::string>;

// "35" gives 2 because '3' lies two above '1' and the '5' is not read; " 3" gives 255 because a
// space sorts below '1'. The UTF-8 rows guard the comparison itself: a first byte such as 0xC3 is
// negative where char is signed, and compared that way it would fall below '1' and give 255
// instead of 4.
TEST(ParseSkill, ReadsTheFirstCharacterOnly) {
    const struct {
        const char* value;
        unsigned level;
    } cases[] = {
        {"1", 0},
        {"3", 2},
        {"5", 4},
        {"9", 4},
        {"x", 4},
        {"0", 255},
        {"-1", 255},
        {" 3", 255},
        {"35", 2},
        {"2abc", 1},
        // Compared by code point: every character beyond ASCII is above '5'.
        {"\xC3\xA9", 4},
        {"\xCE\xA9", 4},
        {"\xF0\x9F\x98\x80", 4},
        {"\x7F", 4},
    };
    for (const auto& c : cases) {
        auto level = parse_skill(c.value);
        ASSERT_TRUE(level) << c.value;
        EXPECT_EQ(static_cast<unsigned>(*level), c.level) << c.value;
    }
    auto empty = parse_skill("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Empty skill level");
}

// The value is read first and clamped second. "5" reads as 5 and is raised to 10, while "abc" and
// "- 120" read as 0, since no digit stands where the number should start, and end at 10 too.
// "2147483648" is one more than a signed 32-bit number holds: saturated to 2147483647 it gives
// 400, whereas wrapping round to a negative number would give 10.
TEST(ParseTurbo, ReadsLikeAtoiThenClamps) {
    const struct {
        std::string value;
        unsigned percent;
    } cases[] = {
        {"", 200},
        {"200", 200},
        {"250", 250},
        {"+250", 250},
        {"5", 10},
        {"-3", 10},
        {"10", 10},
        {"400", 400},
        {"9999", 400},
        {"abc", 10},
        {"   ", 10},
        {"150abc", 150},
        {" \t\n\v\f\r120", 120},
        {"- 120", 10},
        {"2147483648", 400},
        {"99999999999999999999999", 400},
        {"-99999999999999999999999", 10},
    };
    for (const auto& c : cases) {
        auto percent = parse_turbo(c.value);
        ASSERT_TRUE(percent) << testing::PrintToString(c.value);
        EXPECT_EQ(*percent, c.percent) << testing::PrintToString(c.value);
    }
    // The length is given because a string built from the bare literal would stop at the NUL and
    // pass "12", which is a valid number.
    EXPECT_FALSE(parse_turbo(std::string("12\0", 3)));
}

// Works on its own copy, so the caller's list stays as it was for the failure messages. The name
// put in front differs from the "engine_core" that the help and version tests expect, so the
// printed name cannot come from element 0.
Args with_program(Args options) {
    options.insert(options.begin(), "brem-zarn");
    return options;
}

// For options that must be accepted. An ASSERT macro leaves its function with a plain return,
// which does not fit one that gives a value; a refused list is therefore recorded with
// ADD_FAILURE, and the caller goes on with a default CommandLine.
CommandLine parsed(const Args& options) {
    auto line = parse_command_line(with_program(options));
    if (!line) {
        ADD_FAILURE() << testing::PrintToString(options)
                      << " ended the parse: " << line.error().error;
        return {};
    }
    return *line;
}

TEST(ParseCommandLine, NoOptionsGiveTheDefaults) {
    const CommandLine line = parsed({});
    EXPECT_EQ(line, CommandLine{});
    // The comparison above holds whatever the defaults are, so these lines fix three of them. For
    // --turbo the difference matters: left out it stays unset, given without a value it becomes
    // 200.
    EXPECT_FALSE(line.timer);
    EXPECT_FALSE(line.turbo);
    EXPECT_FALSE(line.iwad);
}

// "--avg" alone sets the timer to 20, but an explicit "--timer 5" wins. "010" is decimal 10, not
// octal 8. After "--turbo", the declared option "--nogui" is parsed as an option and turbo falls
// back to 200; "--undeclared" matches no option, so it becomes the value, reads as 0 and is
// clamped to 10.
TEST(ParseCommandLine, StoresEachKindOfValue) {
    using P = std::filesystem::path;
    const struct {
        Args options;
        std::function<void(CommandLine&)> expect;  // changes from the defaults
    } cases[] = {
        {{"--nogui", "--devparm", "--cdrom"},
         [](CommandLine& l) { l.disable_gui = l.dev_mode = l.cdrom = true; }},
        {{"--file", "a.wad", "b.wad", "--fast", "--file", "c.wad"},
         [](CommandLine& l) {
             l.file = {P("a.wad"), P("b.wad"), P("c.wad")}, l.fast = true;
         }},
        {{"--iwad", "/x/zarn.wad"}, [](CommandLine& l) { l.iwad = P("/x/zarn.wad"); }},
        {{"--iwad=zarn2.wad"}, [](CommandLine& l) { l.iwad = P("zarn2.wad"); }},
        {{"--avg"}, [](CommandLine& l) { l.avg = true, l.timer = 20; }},
        {{"--avg", "--timer", "5"}, [](CommandLine& l) { l.avg = true, l.timer = 5; }},
        {{"--timer", "5"}, [](CommandLine& l) { l.timer = 5; }},
        {{"--dup", "010"}, [](CommandLine& l) { l.dup = 10; }},
        {{"--episode=-2147483648"}, [](CommandLine& l) { l.episode = INT32_MIN; }},
        {{"--iwad=-x.wad"}, [](CommandLine& l) { l.iwad = P("-x.wad"); }},
        {{"--iwad="}, [](CommandLine& l) { l.iwad = P(""); }},
        {{"--loadgame", "+7"}, [](CommandLine& l) { l.load_game = 7; }},
        {{"--port", "65535"}, [](CommandLine& l) { l.port = 65535; }},
        {{"--port", "0"}, [](CommandLine& l) { l.port = 0; }},
        {{"--game", "zarn"}, [](CommandLine& l) { l.game = GameChoice::Zarn; }},
        {{"--game", "tessary"}, [](CommandLine& l) { l.game = GameChoice::Tessary; }},
        {{"--pack", "vexaria"}, [](CommandLine& l) { l.pack = MissionPack::Vexaria; }},
        {{"--gameversion", "1.666"},
         [](CommandLine& l) { l.game_version = GameVersionChoice::V1_666; }},
        {{"--gameversion", "ultimate"},
         [](CommandLine& l) { l.game_version = GameVersionChoice::Ultimate; }},
        {{"--skill", "3"}, [](CommandLine& l) { l.skill = SkillLevel{2}; }},
        {{"--skill", "-1"}, [](CommandLine& l) { l.skill = SkillLevel{255}; }},
        {{"--skill", "-2.5", "--fast"},
         [](CommandLine& l) { l.skill = SkillLevel{255}, l.fast = true; }},
        {{"--skill", "35"}, [](CommandLine& l) { l.skill = SkillLevel{2}; }},
        {{"--turbo"}, [](CommandLine& l) { l.turbo = 200; }},
        {{"--turbo", ""}, [](CommandLine& l) { l.turbo = 200; }},
        {{"--turbo", "250"}, [](CommandLine& l) { l.turbo = 250; }},
        {{"--turbo", "-3"}, [](CommandLine& l) { l.turbo = 10; }},
        {{"--turbo", "-abc"}, [](CommandLine& l) { l.turbo = 10; }},
        {{"--turbo", "--undeclared"}, [](CommandLine& l) { l.turbo = 10; }},
        {{"--turbo", "--nogui"}, [](CommandLine& l) { l.turbo = 200, l.disable_gui = true; }},
        {{"--turbo=-5", "--fast"}, [](CommandLine& l) { l.turbo = 10, l.fast = true; }},
        {{"--turbo=", "--fast"}, [](CommandLine& l) { l.turbo = 200, l.fast = true; }},
        {{"--warp", "1", "3"},
         [](CommandLine& l) {
             l.warp = {"1", "3"};
         }},
        {{"--warp", "13"}, [](CommandLine& l) { l.warp = {"13"}; }},
        {{"--warp", "1", "2", "--warp", "3", "4"},
         [](CommandLine& l) {
             // The limit of two values holds for one "--warp", not for the list: the second one
             // appends 3 and 4.
             l.warp = {"1", "2", "3", "4"};
         }},
        {{"--warp", "1", "--fast", "--warp", "2", "3"},
         [](CommandLine& l) {
             l.warp = {"1", "2", "3"}, l.fast = true;
         }},
        {{"--wart", "1", "--wart", "2", "3"},
         [](CommandLine& l) {
             l.wart = {"1", "2", "3"};
         }},
        {{"--wart", "1", "1"},
         [](CommandLine& l) {
             l.wart = {"1", "1"};
         }},
        {{"--response", "x.rsp"}, [](CommandLine& l) { l.response = {P("x.rsp")}; }},
    };
    for (const auto& c : cases) {
        CommandLine expected;
        c.expect(expected);
        EXPECT_EQ(parsed(c.options), expected) << testing::PrintToString(c.options);
    }
}

// In "--skill=" "3" the empty text after the equals sign is already the value, so the 3 is not
// taken in its place; in the same way "--turbo=" "5" leaves the 5 over. In "--warp 1 2 3 --warp 4
// 5 6" the two occurrences take 1 2 and 4 5, and 3 and 6 remain. "--file" and "--warp" may be
// repeated, but a second "--iwad" is an error.
TEST(ParseCommandLine, UsageErrorsNameTheOptionAndTheValue) {
    // Numbers are read more strictly here than by parse_turbo: --dup refuses "abc" and a leading
    // blank, both of which parse_turbo takes. 70000 is over the 65535 that --port still accepts,
    // and 2147483648 is one over the signed 32-bit limit for --timer.
    const struct {
        Args options;
        std::vector<std::string> named;  // texts the message must hold
    } cases[] = {
        {{"--port", "70000"}, {"--port", "70000"}},
        {{"--port", "-1"}, {"--port", "-1"}},
        {{"--dup", "abc"}, {"--dup", "abc"}},
        {{"--dup", "0x10"}, {"--dup", "0x10"}},
        {{"--dup", " 5"}, {"--dup", " 5"}},
        {{"--timer", "2147483648"}, {"--timer", "2147483648"}},
        {{"--game", "ZARN"}, {"--game", "ZARN"}},
        {{"--gameversion", "1.91"}, {"--gameversion", "1.91"}},
        {{"--pack", "zarn"}, {"--pack", "'zarn'"}},
        {{"--skill", ""}, {"--skill", "Empty skill level"}},
        {{"--skill=", "3"}, {"--skill", "Empty skill level"}},
        // Only "--skill" takes a negative number and only "--turbo" any value beginning with a
        // hyphen; anywhere else such an element is an option, so the value is missing.
        {{"--iwad", "--nogui"}, {"--iwad", "missing", "'--nogui'"}},
        {{"--skill", "--fast"}, {"--skill", "missing"}},
        {{"--skill", "-x"}, {"--skill", "missing"}},
        {{"--episode", "-5"}, {"--episode", "missing"}},
        {{"--warp", "-1"}, {"--warp", "missing"}},
        {{"--file", "a.wad", "-5"}, {"-5"}},
        {{"--warp", "1", "-5"}, {"-5"}},
        {{"--turbo=", "5"}, {"5"}},
        {{"--iwad=", "x.wad"}, {"x.wad"}},
        {{"--turbo", std::string("1\0", 2)}, {"--turbo", "1\\0"}},
        {{"--warp", "1", "2", "3"}, {"3"}},
        {{"--frobnicate"}, {"--frobnicate"}},
        {{"zarn.wad"}, {"zarn.wad"}},
        {{"--iwad"}, {"--iwad"}},
        {{"--iwad", "a.wad", "--iwad", "b.wad"}, {"--iwad"}},
        {{"--file"}, {"--file"}},
        {{"--IWAD", "zarn.wad"}, {"--IWAD"}},
        {{"-iwad", "zarn.wad"}, {"-iwad"}},
        {{"--nogui=false"}, {"--nogui", "'false'"}},
        // A flag takes no value at all.
        {{"--nogui=true"}, {"--nogui", "'true'"}},
        {{"--nogui="}, {"--nogui", "''"}},
        {{"--avg=true"}, {"--avg", "'true'"}},
        {{"--fast", "--respawn=1"}, {"--respawn", "'1'"}},
        // Stray arguments are listed in the order given, unknown options among them.
        {{"abc", "def"}, {"not expected: abc def"}},
        {{"--iwad", "a", "b", "c"}, {"not expected: b c"}},
        {{"--frob", "abc", "--frob2"}, {"not expected: --frob abc --frob2"}},
        {{"one", "--file", "a.wad", "-5", "two"}, {"not expected: one -5"}},
        {{"--warp", "1", "2", "3", "4"}, {"not expected: 3 4"}},
        {{"--warp", "1", "2", "3", "--warp", "4", "5", "6"}, {"not expected: 3 6"}},
        // Hidden from the help only: errors name it.
        {{"--wart"}, {"--wart", "WART"}},
        {{"--wart", "-1"}, {"--wart", "missing", "'-1'"}},
        {{"--wart", "1", "--wart"}, {"--wart", "WART"}},
        // A NUL inside a value is shown as \0 wherever the value is echoed.
        {{std::string("zarn\0.wad", 9)}, {"zarn\\0.wad"}},
        {{std::string("--fro\0b", 7)}, {"--fro\\0b"}},
        {{"--iwad", std::string("-x\0y", 4)}, {"--iwad", "'-x\\0y'"}},
        {{"--game", std::string("za\0rn", 5)}, {"--game", "za\\0rn"}},
        {{"--dup", std::string("1\0", 2)}, {"--dup", "1\\0"}},
        {{std::string("--nogui=a\0b", 11)}, {"--nogui", "a\\0b"}},
        {{"--", "x", std::string("y\0", 2)}, {"x y\\0"}},
    };
    for (const auto& c : cases) {
        auto line = parse_command_line(with_program(c.options));
        ASSERT_FALSE(line) << testing::PrintToString(c.options);
        EXPECT_EQ(line.error().status, 2) << testing::PrintToString(c.options);
        EXPECT_EQ(line.error().output, "");
        // Each fragment is looked for on its own, so neither their order in the message nor the
        // text after them is checked.
        for (const std::string& text : c.named) {
            EXPECT_THAT(line.error().error, HasSubstr(text)) << testing::PrintToString(c.options);
        }
    }
}

// An echoed value is cut after a few hundred bytes, between characters, and the cut is marked
// with the number of bytes left out.
TEST(ParseCommandLine, LongValuesAreCutInMessages) {
    const std::string long_value = "\xC3\xA9" + std::string(1'000'000, 'a');
    const struct {
        Args options;
        std::string shown;  // the start of the value as the message holds it
    } cases[] = {
        {{long_value},
         "\xC3\xA9"
         "aaa"},
        {{"--" + long_value},
         "--\xC3\xA9"
         "aaa"},
        {{"--game", long_value},
         "\xC3\xA9"
         "aaa"},
        {{"--iwad", "-" + long_value},
         "-\xC3\xA9"
         "aaa"},
        {{"--nogui=" + long_value},
         "\xC3\xA9"
         "aaa"},
        {{"--warp", "1", "2", std::string(300, 'b') + "\xC3\xA9"}, "bbb"},
    };
    for (const auto& c : cases) {
        auto line = parse_command_line(with_program(c.options));
        ASSERT_FALSE(line);
        EXPECT_EQ(line.error().status, 2);
        const std::string& error = line.error().error;
        EXPECT_LT(error.size(), 1000u) << error.substr(0, 100);
        EXPECT_THAT(error, HasSubstr(c.shown)) << error.substr(0, 100);
        // The size check alone would miss the last row: its 302 bytes fit below 1000 even when
        // shown whole.
        EXPECT_THAT(error, HasSubstr(" more bytes]")) << error.substr(0, 100);
    }
    // The count says how much is left out: 256 bytes are kept of the 1,000,002.
    auto line = parse_command_line(with_program({long_value}));
    // 1,000,002 less 256 is 999,746. The "a" before the bracket shows that the mark follows the
    // kept bytes directly.
    EXPECT_THAT(line.error().error, HasSubstr("a[... 999746 more bytes]"));
    // A value at the limit is shown whole.
    auto whole = parse_command_line(with_program({std::string(256, 'c')}));
    EXPECT_THAT(whole.error().error, HasSubstr(std::string(256, 'c') + "\n"));
}

TEST(ParseCommandLine, VersionGoesToStandardOutput) {
    for (const char* option : {"--version", "-V"}) {
        auto line = parse_command_line(with_program({"--nogui", option}));
        ASSERT_FALSE(line);
        EXPECT_EQ(line.error().status, 0);
        EXPECT_EQ(line.error().output, "engine_core 0.1.0\n");
        EXPECT_EQ(line.error().error, "");
    }
    // A fault among the hyphens after the request does not hide it.
    for (const Args& after : {Args{"--iwad", "--nogui"}, Args{"-5"}}) {
        // Without "--version" in front, "--iwad --nogui" is a usage error with status 2, as the
        // table of errors shows; with it, status 0 and the version text win.
        Args options{"--version"};
        options.insert(options.end(), after.begin(), after.end());
        auto line = parse_command_line(with_program(options));
        ASSERT_FALSE(line);
        EXPECT_EQ(line.error().status, 0) << testing::PrintToString(options);
        EXPECT_EQ(line.error().output, "engine_core 0.1.0\n");
    }
}

// Most expected fragments begin with a line break and the indent, so they match an entry of the
// list and not a mention of the same option inside some other text.
TEST(ParseCommandLine, HelpListsTheOptionsInOrderWithTextsBelow) {
    auto line = parse_command_line(with_program({"--help"}));
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().status, 0);
    EXPECT_EQ(line.error().error, "");
    const std::string& help = line.error().output;
    EXPECT_EQ(line.error().output, parse_command_line(with_program({"-h"})).error().output);

    EXPECT_THAT(help, testing::StartsWith("Usage: engine_core [OPTIONS]\n"));
    EXPECT_THAT(help, HasSubstr("\n  --iwad FILE\n      Specify an IWAD file to use\n"));
    EXPECT_THAT(
        help, HasSubstr("\n  --aa FILES ...\n      Equivalent to \"--af <files> --as <files>\"\n"));
    EXPECT_THAT(help, HasSubstr("\n  --warp <X> <Y> | <XY>\n      Start a game immediately"));
    EXPECT_THAT(
        help,
        HasSubstr("\n  --cdrom\n      Save configuration data and savegames in c:\\zarndata,"));
    EXPECT_THAT(help, HasSubstr("\n  --turbo TURBO\n      Turbo mode."));
    EXPECT_THAT(help, HasSubstr("\n  --skill SKILL\n"));
    // The names of the choices are padded to one column: "1.7" with seven spaces and "ultimate"
    // with two both put the text ten characters in.
    EXPECT_THAT(help, HasSubstr("\n        1.7       Zarn 1.7/1.7a\n"));
    EXPECT_THAT(help, HasSubstr("\n        ultimate  Ultimate Zarn\n"));
    EXPECT_THAT(help, HasSubstr("\n        korrin\n"));
    EXPECT_THAT(help, testing::Not(HasSubstr("wart")));

    // The order is not alphabetical: "--nogui" comes before "--dup", and "--port" before
    // "--playdemo". An option with a value is followed by a space and a flag by a line break,
    // which also keeps "--game " from matching "--gameversion".
    const char* order[] = {
        "--aa ",        "--af ",          "--as ",          "--altdeath\n",   "--avg\n",
        "--cdrom\n",    "--config ",      "--deathmatch\n", "--dedicated\n",  "--deh ",
        "--devparm\n",  "--noautoload\n", "--nogui\n",      "--nomonsters\n", "--dup ",
        "--episode ",   "--extraconfig ", "--extratics ",   "--fast\n",       "--file ",
        "--game ",      "--gameversion ", "--iwad ",        "--loadgame ",    "--localsearch\n",
        "--longtics\n", "--merge ",       "--netlog ",      "--pack ",        "--port ",
        "--playdemo ",  "--respawn\n",    "--response ",    "--savedir ",     "--shorttics\n",
        "--skill ",     "--timer ",       "--turbo ",       "--warp ",
    };
    std::size_t at = 0;
    for (const char* name : order) {
        const std::size_t found = help.find(std::string("\n  ") + name, at);
        // The test must stop here on a miss: npos + 1 wraps to 0, and the next search would start
        // again from the top and hide the wrong order.
        ASSERT_NE(found, std::string::npos) << name << " missing or out of order";
        at = found + 1;
    }
}

}  // namespace
}  // namespace engine_core::command_line

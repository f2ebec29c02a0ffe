/*
 * Checks the step from raw process arguments to the list the option parser receives, from the
 * bottom up. The first three tests run the pure text predicates over tables of cases. The rest
 * share a fixture that gives each test its own folder, write small response files there and read
 * them back, either directly with read_response_file or through the whole chain with
 * prepare_arguments. Errors are mostly compared as full text, so a changed message breaks these
 * tests. Much of what is pinned down is order: which check comes first, and that nothing after a
 * failure is read.
 */
#include "engine_core/command_line/arguments.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace engine_core::command_line {
namespace {

using Args = std::vector<std::string>;

// The rule looks at no more than the first three characters. A leading slash or backslash is
// enough by itself, which is why the server and "\\?\" forms pass. A drive letter counts only with
// a separator right after the colon: "C:zarn.wad" has 'z' there, and "C:" is too short to have
// anything.
TEST(IsRootedPath, FollowsTheTextualRule) {
    const struct {
        const char* text;
        bool rooted;
    } cases[] = {
        {"/usr/games/zarn.wad", true},
        {"\\games\\zarn.wad", true},
        {"C:\\games\\zarn.wad", true},
        {"c:/games/zarn.wad", true},
        {"\\\\server\\share\\zarn.wad", true},
        {"\\\\?\\C:\\zarn.wad", true},
        {"C:zarn.wad", false},
        {"C:", false},
        {"1:\\zarn.wad", false},
        {"zarn.wad", false},
        {"./zarn.wad", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_rooted_path(c.text), c.rooted) << c.text;
}

// A lone "-" and "-5" are option words too, so either one ends the file names that follow
// "--response". Whitespace is looked for by code point, not by byte: U+00A0 and U+3000 disqualify
// a word, while U+200B lies just past the range that ends at U+200A.
TEST(IsOptionWord, NeedsALeadingHyphenAndNoWhitespace) {
    const struct {
        const char* text;
        bool option;
    } cases[] = {
        {"--iwad", true},
        {"-", true},
        {"-5", true},
        {"", false},
        {"iwad", false},
        {"--i wad", false},
        {"--iwad\t", false},
        {"--iwad\xC2\xA0", false},      // no-break space
        {"--iwad\xE3\x80\x80", false},  // ideographic space
        {"--iwad\xE2\x80\x8B", true},   // zero-width space is not White_Space
    };
    for (const auto& c : cases) EXPECT_EQ(is_option_word(c.text), c.option) << c.text;
}

// The decoder returns U+FFFD both for a bad byte and for a genuine U+FFFD, and the two differ only
// in how far it advances: one byte against three. The last two malformed cases have well-formed
// continuation bytes and fail on the decoded value: ED A0 80 gives 0xD800 and F4 90 80 80 gives
// 0x110000.
TEST(IsValidUtf8, RejectsMalformedSequences) {
    const struct {
        // A std::string rather than a pointer, so that the case with an embedded NUL keeps all
        // three of its bytes.
        std::string text;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"gr\xC3\xBC\xC3\x9F", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xEF\xBF\xBD", true},  // U+FFFD itself
        {"\xFF", false},
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

// A fresh folder for the files a test writes; removed afterwards.
class ResponseFiles : public testing::Test {
  protected:
    // The process id and the test's name keep tests that run at the same time in separate
    // processes out of each other's folders. Removing the folder first clears what an interrupted
    // run with the same id may have left.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("bz_arguments_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Binary mode keeps "\n" a single byte on every platform. The temporary stream is closed at
    // the end of its statement, so the file is complete before the path is returned. An existing
    // file of that name is replaced, which lets loops reuse one name.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Only builds the path and creates nothing, so it also serves for files that must be missing.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(ResponseFiles, TokenizesLikeTheCommandLine) {
    // A quote opens a quoted token only between tokens; inside a plain one it is an ordinary byte,
    // so ab"c d" splits at the space. A closing quote ends the token even without a separator
    // after it, and "" gives an empty token. In the 4094-byte case the opening quote is the last
    // byte of the first 4096-byte block; in the last case the block ends between the two bytes of
    // one character, which works because UTF-8 is checked on the finished token.
    const struct {
        std::string bytes;
        Args tokens;
    } cases[] = {
        {"", {}},
        {" \t\r\n\v\f ", {}},
        {"--iwad zarn.wad", {"--iwad", "zarn.wad"}},
        {"a\tb\nc\rd\ve\ff", {"a", "b", "c", "d", "e", "f"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"\"my file.wad\" x", {"my file.wad", "x"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"a\"\"b\"", {"a", "b"}},
        {"ab\"cd", {"ab\"cd"}},
        {"ab\"c d\"", {"ab\"c", "d\""}},
        {"\"\"", {""}},
        {"x \"\" y", {"x", "", "y"}},
        {"\"a\r\"", {"a\r"}},
        {"\"a\tb\"", {"a\tb"}},
        {"last", {"last"}},
        {"caf\xC3\xA9", {"caf\xC3\xA9"}},
        {"\xC2\xA0", {"\xC2\xA0"}},  // only the six ASCII bytes separate tokens
        // Tokens that run across the blocks in which the file is read.
        {std::string(4094, 'x') + " \"a b\"c", {std::string(4094, 'x'), "a b", "c"}},
        {"\"" + std::string(9000, 'q') + "\" " + std::string(5000, 'p'),
         {std::string(9000, 'q'), std::string(5000, 'p')}},
        {std::string(4095, ' ') + "\xC3\xA9", {"\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        auto tokens = read_response_file(write("args.rsp", c.bytes));
        ASSERT_TRUE(tokens) << testing::PrintToString(c.bytes) << ": " << tokens.error();
        EXPECT_EQ(*tokens, c.tokens) << testing::PrintToString(c.bytes);
    }
}

TEST_F(ResponseFiles, ReportsUnclosedQuotesWithThePathAsWritten) {
    // Two of these run into the end of the file and two into a line feed. In the second, a closing
    // quote does follow on the next line, but the line feed has already ended the reading.
    for (const std::string bytes : {"\"abc", "x \"ab\ncd\"", "\"", "a \"b\n"}) {
        write("q.rsp", bytes);
        const std::string as_written = path("sub/../q.rsp");
        // The folder has to exist for "sub/.." to resolve on POSIX. The detour shows that the
        // message repeats the path as given, not a normalised form.
        std::filesystem::create_directories(dir_ / "sub");
        auto tokens = read_response_file(as_written);
        ASSERT_FALSE(tokens) << testing::PrintToString(bytes);
        EXPECT_EQ(tokens.error(), "Quotes unclosed in response file '" + as_written + "'\n");
    }
}

TEST_F(ResponseFiles, ReportsUnreadableFilesAndMalformedText) {
    // Failures of the system come back as its bare words, with neither the path nor a line feed
    // added.
    auto missing = read_response_file(path("missing.rsp"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");

    // On POSIX a folder can be opened for reading, so it is the check of the file's kind after the
    // open that refuses it.
    auto folder = read_response_file(dir_.string());
    ASSERT_FALSE(folder);
#ifdef _WIN32
    EXPECT_EQ(folder.error(), "Permission denied");  // the C library's word for a folder
#else
    EXPECT_EQ(folder.error(), "Is a directory");
#endif

    // The bad byte sits in the second token and is noticed when that token is finished, here at
    // the end of the file.
    auto malformed = read_response_file(write("bad.rsp", "--iwad \xFF.wad"));
    ASSERT_FALSE(malformed);
    EXPECT_THAT(malformed.error(), testing::HasSubstr("not valid UTF-8"));
}

#ifndef _WIN32
// Only a regular file is read: a device that never ends and a pipe that no one writes to are
// refused at once, in the system's words, as the data file is.
TEST_F(ResponseFiles, RefusesWhatIsNotARegularFile) {
    // Without O_NONBLOCK the open of a pipe that has no writer would wait for one, and this test
    // would hang instead of failing.
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"/dev/zero", "Operation not supported"},
        {fifo, "Illegal seek"},
    };
    for (const auto& c : cases) {
        auto tokens = read_response_file(c.path);
        ASSERT_FALSE(tokens) << c.path;
        EXPECT_EQ(tokens.error(), c.error) << c.path;
        // The same error must pass through the reference expansion and the splicing unchanged.
        auto prepared = prepare_arguments({"brem-zarn", "@" + c.path});
        ASSERT_FALSE(prepared) << c.path;
        EXPECT_EQ(prepared.error(), c.error) << c.path;
    }
}
#endif

// No token may be longer than the system would pass as one argument; reading stops at the first
// byte past that, whatever follows.
TEST_F(ResponseFiles, RefusesATokenLongerThanTheSystemsArgumentLimit) {
    const std::size_t limit = argument_length_limit();
    ASSERT_GE(limit, 4096u);
    // The test builds several strings of this length and writes them to disk, so it is skipped
    // when the limit is above 64 MiB.
    if (limit > (std::size_t{64} << 20)) GTEST_SKIP() << "an argument limit of " << limit;
#ifdef _WIN32
    EXPECT_EQ(limit, 32767u);
    const std::string unit = "characters";
#else
    const std::string unit = "bytes";
#endif
    const std::string longest(limit, 'x');
    // Exactly the limit is still accepted. The count starts again with each token, so "--iwad "
    // before it takes nothing from the allowance.
    auto taken = read_response_file(write("longest.rsp", "--iwad " + longest));
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_EQ(*taken, (Args{"--iwad", longest}));

    const std::string too_long = path("long.rsp");
    const std::string message = "Argument too long in response file '" + too_long +
                                "'! Maximum length accepted is " + std::to_string(limit) + " " +
                                unit + "\n";
    // Plain and quoted, and followed by text that would be an error of its own.
    for (const std::string& bytes :
         {longest + "y", "--iwad \"" + longest + "y\"", longest + "y \"unclosed \xFF"}) {
        write("long.rsp", bytes);
        auto tokens = read_response_file(too_long);
        ASSERT_FALSE(tokens);
        EXPECT_EQ(tokens.error(), message);
    }
    auto prepared = prepare_arguments({"brem-zarn", "@" + too_long, "--fast"});
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), message);
}

// Placeholders in the case tables: "{d}" stands for the test's folder.
Args expand(const Args& args, const std::string& dir) {
    Args result;
    // Taken by value because the placeholder is replaced in place.
    for (std::string arg : args) {
        // Each pass searches from the start again until no placeholder is left, so `dir` must not
        // contain "{d}" itself.
        for (std::size_t at; (at = arg.find("{d}")) != std::string::npos;) arg.replace(at, 3, dir);
        result.push_back(arg);
    }
    return result;
}

TEST_F(ResponseFiles, PreparesTheArgumentList) {
    // The remaining eight bytes are zero, and the explicit size below keeps them in the file. The
    // loose-file case expects this file after "--playdemo", while "/x/a.lmp" goes after "--merge"
    // despite the same extension.
    const unsigned char demo[12] = {109, 2, 1, 1};
    write("demo.lmp", std::string(reinterpret_cast<const char*>(demo), sizeof demo));
    write("one.rsp", "--iwad \"my zarn.wad\"\n--nogui");
    write("two.rsp", "--file a.wad b.wad");
    // The placeholder is written to the file as it stands, which does no harm: the name is dropped
    // unread. "--response" switches keeping off, both words after it are lost, and "--nogui"
    // switches it on again.
    write("nested.rsp", "--fast --response {d}/missing.rsp leftover --nogui");
    // Ends while keeping is off. That state lasts across the files of one command line, so "stray
    // words" at the start of head.rsp is dropped as well, up to "--fast".
    write("tail.rsp", "--nogui --response");
    write("head.rsp", "stray words --fast");
    // References are expanded before any file is read, so this token reaches the result as plain
    // text.
    write("at.rsp", "@two.rsp");
    write("empty.rsp", "");
    // 100 tokens, the most one file may give; 98 of them are dropped.
    std::string dropped = "--fast --response";
    for (int i = 0; i < 97; ++i) dropped += " name" + std::to_string(i);
    write("dropped.rsp", dropped + " --nogui");

    // Loose files are regrouped only if every argument is rooted, the program's path included.
    // Within a group the order of the command line is kept, and a file of no known kind stays
    // behind the program's path without an option word.
    const struct {
        const char* name;
        Args in;
        Args out;
    } cases[] = {
        {"program alone", {"brem-zarn"}, {"brem-zarn"}},
        {"relative program keeps a rooted file",
         {"brem-zarn", "/x/zarn.wad"},
         {"brem-zarn", "/x/zarn.wad"}},
        {"rooted program alone", {"/bin/brem-zarn"}, {"/bin/brem-zarn"}},
        {"loose files by type",
         {"/bin/brem-zarn", "{d}/b.deh", "/x/zarn.wad", "{d}/demo.lmp", "/x/notes.txt", "/x/a.lmp",
          "/x/c.hhe"},
         {"/bin/brem-zarn", "/x/notes.txt", "--iwad", "/x/zarn.wad", "--merge", "/x/a.lmp", "--deh",
          "{d}/b.deh", "/x/c.hhe", "--playdemo", "{d}/demo.lmp"}},
        {"a drive without separator stops the rewriting",
         {"/bin/brem-zarn", "/x/zarn.wad", "C:zarn.wad"},
         {"/bin/brem-zarn", "/x/zarn.wad", "C:zarn.wad"}},
        {"reference last",
         {"brem-zarn", "--fast", "@{d}/two.rsp"},
         {"brem-zarn", "--fast", "--file", "a.wad", "b.wad"}},
        {"reference before an option",
         {"brem-zarn", "@{d}/one.rsp", "--iwad", "x.wad"},
         {"brem-zarn", "--iwad", "my zarn.wad", "--nogui", "--iwad", "x.wad"}},
        {"reference with a space is no reference",
         {"brem-zarn", "@my file"},
         {"brem-zarn", "@my file"}},
        {"response before an option reads nothing",
         {"brem-zarn", "--response", "--iwad", "x"},
         {"brem-zarn", "--iwad", "x"}},
        {"two files in order",
         {"brem-zarn", "--response", "{d}/two.rsp", "{d}/one.rsp", "--iwad", "x"},
         {"brem-zarn", "--file", "a.wad", "b.wad", "--iwad", "my zarn.wad", "--nogui", "--iwad",
          "x"}},
        {"a response option inside a file is dropped with its files",
         {"brem-zarn", "--response", "{d}/nested.rsp"},
         {"brem-zarn", "--fast", "--nogui"}},
        {"the drop reaches into the next file",
         {"brem-zarn", "--response", "{d}/tail.rsp", "{d}/head.rsp"},
         {"brem-zarn", "--nogui", "--fast"}},
        {"tokens are not scanned again", {"brem-zarn", "@{d}/at.rsp"}, {"brem-zarn", "@two.rsp"}},
        {"empty file", {"brem-zarn", "@{d}/empty.rsp", "--fast"}, {"brem-zarn", "--fast"}},
        {"tokens dropped with a response option do not count toward the limit",
         {"brem-zarn", "@{d}/dropped.rsp"},
         {"brem-zarn", "--fast", "--nogui"}},
    };
    for (const auto& c : cases) {
        auto out = prepare_arguments(expand(c.in, dir_.string()));
        ASSERT_TRUE(out) << c.name << ": " << out.error();
        EXPECT_EQ(*out, expand(c.out, dir_.string())) << c.name;
    }
}

TEST_F(ResponseFiles, StopsOnTheFirstError) {
    write("ok.rsp", "--fast");
    write("open.rsp", "\"unclosed");
    // Past the limit of arguments with its 100th token, then malformed text.
    std::string crowd;
    // The program's path is already in the list, so the 100th token makes 101 and the list's limit
    // stops the reading. The file's own count, at 100, is still allowed.
    for (int i = 0; i < 100; ++i) crowd += "--fast ";
    write("crowd.rsp", crowd + "\"unclosed \xFF");
    // 101 tokens, though all but two would be dropped: no file may give more than 100.
    std::string dropped = "--fast --response";
    // Here the file's own count is what fails: "--nogui" is token 101, while the list holds just
    // the program's path and "--fast".
    for (int i = 0; i < 98; ++i) dropped += " name" + std::to_string(i);
    write("dropped.rsp", dropped + " --nogui \"unclosed");
    // The cases also fix the order of the stages: UTF-8 is checked first, then every '@' on the
    // command line, and only then is a file opened. That is why a later "@" is reported ahead of
    // an earlier missing file. Argument numbers in messages count the program's path as 0.
    const struct {
        const char* name;
        Args in;
        std::string message;
    } cases[] = {
        {"@ alone", {"brem-zarn", "@"}, "'@' must be followed by a response file\n"},
        {"two references",
         {"brem-zarn", "@{d}/ok.rsp", "@{d}/ok.rsp"},
         "'@' accepts only one argument\n"},
        {"reference and a file",
         {"brem-zarn", "@{d}/ok.rsp", "x.wad"},
         "'@' accepts only one argument\n"},
        {"@ checked before any file is read",
         {"brem-zarn", "@{d}/missing.rsp", "--fast", "@"},
         "'@' must be followed by a response file\n"},
        {"response last",
         {"brem-zarn", "--fast", "--response"},
         "'--response' must be followed by a response file\n"},
        {"missing file",
         {"brem-zarn", "--response", "{d}/missing.rsp"},
         "No such file or directory"},
        {"first error wins",
         {"brem-zarn", "--response", "{d}/open.rsp", "{d}/missing.rsp"},
         "Quotes unclosed in response file '{d}/open.rsp'\n"},
        {"argument not UTF-8",
         {"brem-zarn", "--iwad", "\xFFzarn.wad"},
         "Command-line argument 2 is not valid UTF-8 text\n"},
        // Reading stops as soon as the limit is passed: nothing after that is read.
        {"the limit stops the reading of a file",
         {"brem-zarn", "@{d}/crowd.rsp"},
         "Too many arguments! Maximum arguments accepted is 100\n"},
        {"the limit stops before the next file",
         {"brem-zarn", "--response", "{d}/crowd.rsp", "{d}/missing.rsp"},
         "Too many arguments! Maximum arguments accepted is 100\n"},
        {"a file of more tokens than the limit stops at the first one past it",
         {"brem-zarn", "@{d}/dropped.rsp"},
         "Too many arguments! Maximum arguments accepted is 100\n"},
        {"the limit stops on the command line after a file",
         {"brem-zarn", "@{d}/ok.rsp", "--fast", "--response", "{d}/crowd.rsp"},
         "Too many arguments! Maximum arguments accepted is 100\n"},
    };
    for (const auto& c : cases) {
        auto out = prepare_arguments(expand(c.in, dir_.string()));
        ASSERT_FALSE(out) << c.name;
        // The message goes through the same helper as a list of one, since it may name a file in
        // the test's folder.
        EXPECT_EQ(out.error(), expand({c.message}, dir_.string())[0]) << c.name;
    }
}

TEST_F(ResponseFiles, AcceptsAHundredArgumentsAfterExpansion) {
    std::string tokens;
    for (int i = 0; i < 97; ++i) tokens += "--fast\n";
    write("many.rsp", tokens);
    // The program, "--nogui" and the 97 tokens make 99; one more makes 100, two more 101.
    Args args{"brem-zarn", "--nogui", "@" + path("many.rsp")};
    // Works on a copy, so that `args` still has three elements for the second half. What follows
    // the '@' reference must be an option word, or the reference would be refused before any
    // counting.
    auto hundred = prepare_arguments([&] {
        Args a = args;
        a.push_back("--fast");
        return a;
    }());
    ASSERT_TRUE(hundred) << hundred.error();
    EXPECT_EQ(hundred->size(), 100u);

    // The file gives 97 tokens, well within its own bound, so it is the assembled list that passes
    // the limit, at the last command-line argument.
    args.insert(args.end(), {"--fast", "--fast"});
    auto too_many = prepare_arguments(args);
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "Too many arguments! Maximum arguments accepted is 100\n");
}

}  // namespace
}  // namespace engine_core::command_line

/*
 * Table-driven tests for the lump name decoder, the UTF-8 check, the name comparison and the
 * Unicode upper-casing. The decoder tests turn each literal into a byte vector and compare the
 * result, or the whole error text, with the expected one. Between them they reach both ways of
 * decoding: the one for eight ASCII bytes at once and the general one that validates and trims
 * byte by byte.
 */
#include "engine_core/wad_system/lump_name.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine_core/wad_system/unicode_upper.hpp"

namespace engine_core::wad_system {
namespace {

// The length comes from the view, so NULs inside the literal are copied too. The decoder returns a
// string of its own, so a temporary vector is enough as its argument.
std::vector<std::uint8_t> field(std::string_view bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// In "\0\0FLAT\0\0" the first and last bytes that are not NUL are 2 and 5, which gives a length of
// 4. The case with accented letters also has eight bytes but holds bytes above 0x7F, so it takes
// the general way.
TEST(DecodeLumpNameTest, TrimsNulAtBothEndsAndKeepsCase) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view bytes;
        std::string_view name;
    };
    // The sv suffix keeps the whole length of a literal; a plain one would end at its first NUL.
    const Case cases[] = {
        {"STARTAN3"sv, "STARTAN3"},     {"-\0\0\0\0\0\0\0"sv, "-"},
        {"e1m1\0\0\0\0"sv, "e1m1"},     {"\0\0FLAT\0\0"sv, "FLAT"},
        {"AB\0CD\0\0\0"sv, "AB\0CD"sv},  // a NUL between characters stays
        {"\0\0\0\0\0\0\0\0"sv, ""},     {"\xC3\xA9t\xC3\xA9\0\0\0"sv, "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        auto name = decode_lump_name(field(c.bytes));
        // The assertion leaves the test on an error, so the next line never dereferences a failed
        // result.
        ASSERT_TRUE(name) << name.error();
        EXPECT_EQ(*name, c.name);
    }
}

// The number of bytes in a message counts up to the one that failed: in "XX\xE2\x82XXXX" the
// second byte fits and the third does not, hence 3 bytes at index 2. When the field ends inside a
// sequence, the error is "incomplete" instead.
TEST(DecodeLumpNameTest, EveryByteMustBeUtf8) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view bytes;
        std::string_view error;
    };
    const Case cases[] = {
        // Invalid bytes after the first NUL count too.
        {"AB\0\0\0\0\0\xFF"sv, "invalid UTF-8 byte 0xFF at index 7"},
        {"\x80XXXXXXX"sv, "invalid UTF-8 byte 0x80 at index 0"},
        {"\xC0\xAFXXXXXX"sv, "invalid UTF-8 byte 0xC0 at index 0"},  // overlong
        {"X\xE0\x80\x80XXXX"sv, "invalid UTF-8 sequence of 2 bytes at index 1"},
        {"X\xED\xA0\x80XXXX"sv, "invalid UTF-8 sequence of 2 bytes at index 1"},  // surrogate
        {"\xF4\x90\x80\x80XXXX"sv, "invalid UTF-8 sequence of 2 bytes at index 0"},
        {"XX\xE2\x82XXXX"sv, "invalid UTF-8 sequence of 3 bytes at index 2"},
        {"XXXXXX\xE2\x82"sv, "incomplete UTF-8 sequence at index 6"},
    };
    for (const Case& c : cases) {
        auto name = decode_lump_name(field(c.bytes));
        ASSERT_FALSE(name) << *name;
        EXPECT_EQ(name.error(), c.error);
    }
}

// One string goes through all the fields, so text left over from a longer name would show up in a
// shorter one.
TEST(DecodeLumpNameTest, IntoAStringInUseReplacesAllOfIt) {
    using namespace std::string_view_literals;
    // Each field decoded into the string that the one before it filled.
    const std::string_view fields[] = {
        "LONGNAME"sv,        "AB\0\0\0\0\0\0"sv,       "\0\0\0\0\0\0\0\0"sv,
        "\0\0\0\0\0\0\0Z"sv, "\xC3\xA9\0\0\0\0\0\0"sv, "ABCDEFG\0"sv,
        "A\0\0\0\0\0\0B"sv};
    const std::string_view names[] = {"LONGNAME",        "AB", "", "Z", "\xC3\xA9", "ABCDEFG",
                                      "A\0\0\0\0\0\0B"sv};
    std::string name = "a string longer than any name, on the heap";
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        ASSERT_TRUE(decode_lump_name_into(field(fields[i]), name)) << i;
        EXPECT_EQ(name, names[i]) << i;
    }
}

// These fields have 0, 4, 9 and 7 bytes, so the eight-byte way refuses them and the general loop
// has to give names by the same rules.
TEST(DecodeLumpNameTest, FieldsOfOtherLengthsDecodeAlike) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view bytes;
        std::string_view name;
    };
    const Case cases[] = {
        {""sv, ""}, {"\0AB\0"sv, "AB"}, {"NINE_CHAR"sv, "NINE_CHAR"}, {"SEVEN\0\0"sv, "SEVEN"}};
    for (const Case& c : cases) {
        auto name = decode_lump_name(field(c.bytes));
        ASSERT_TRUE(name) << name.error();
        EXPECT_EQ(*name, c.name);
    }
}

TEST(ValidateUtf8Test, LongTextsReportTheFirstBadSequenceAtItsIndex) {
    struct Case {
        std::string text;
        std::string error;  // empty: valid
    };
    // 21 bytes make the check pass two blocks of eight and then five single bytes.
    const std::string ascii(21, 'x');
    const Case cases[] = {
        {ascii, ""},
        {ascii + "\xC3\xA9" + ascii, ""},
        {std::string(8, 'x') + "\xFF", "invalid UTF-8 byte 0xFF at index 8"},
        {std::string(7, 'x') + "\xFF" + ascii, "invalid UTF-8 byte 0xFF at index 7"},
        {std::string(15, 'x') + "\xE2\x28" + ascii,
         "invalid UTF-8 sequence of 2 bytes at index 15"},
        {ascii + "\xC3\xA9" + std::string(9, 'y') + "\x80", "invalid UTF-8 byte 0x80 at index 32"},
        {std::string(16, 'x') + "\xF0\x9F\x98", "incomplete UTF-8 sequence at index 16"},
    };
    for (const Case& c : cases) {
        const auto valid = validate_utf8(std::string_view(c.text));
        // An empty error text marks a case that must pass.
        if (c.error.empty()) {
            EXPECT_TRUE(valid) << valid.error();
        } else {
            ASSERT_FALSE(valid) << c.text;
            EXPECT_EQ(valid.error(), c.error);
        }
    }
}

// "[" and "{", "@" and "`", and the last bytes of the two accented letters differ only in bit
// 0x20, as "A" and "a" do. A comparison that ignored that bit would wrongly match them.
TEST(LumpNameEqualsTest, FoldsOnlyTheLettersAToZ) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"STBAR", "stbar", true}, {"E1M1", "e1m1", true},   {"E1M1", "E1M1 ", false},
        {"[A]", "{a}", false},    {"@", "`", false},        {"\xC3\x89", "\xC3\xA9", false},
        {"", "", true},           {"A\0"sv, "a\0"sv, true},
    };
    for (const Case& c : cases) EXPECT_EQ(lump_name_equals(c.a, c.b), c.equal) << c.a;
}

TEST(UnicodeUpperTest, FullUpperCase) {
    struct Case {
        std::string_view text;
        std::string_view upper;
    };
    // The literal with the sharp s is split in two because a hex escape takes in every hex digit
    // after it, and "e" is one.
    const Case cases[] = {
        {"demo1.lm", "DEMO1.LM"},
        {"x_[9]~.z", "X_[9]~.Z"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // é
        {"stra\xC3\x9F"
         "e",
         "STRASSE"},                               // ß becomes two letters
        {"\xC3\xBF", "\xC5\xB8"},                  // ÿ
        {"\xC4\x81\xC4\x82", "\xC4\x80\xC4\x82"},  // ā, and Ă unchanged
        {"\xCE\xB1\xCF\x82", "\xCE\x91\xCE\xA3"},  // α, final ς
        {"\xD0\xB6", "\xD0\x96"},                  // ж
        {"\xEF\xAC\x83", "FFI"},                   // the ffi ligature
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // Deseret
        {"\xE6\x97\xA5", "\xE6\x97\xA5"},          // no case
    };
    for (const Case& c : cases) EXPECT_EQ(to_unicode_upper(c.text), c.upper) << c.text;
}

}  // namespace
}  // namespace engine_core::wad_system

#include "engine_core/text/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace engine_core::text {
namespace {

// Arguments reach the program on Windows as UTF-16 and go on as UTF-8; what is not Unicode must
// still be caught by the UTF-8 check afterwards.
TEST(Utf8FromUtf16, ConvertsEveryPlaneAndKeepsUnpairedSurrogatesDetectable) {
    const struct {
        const char* name;
        std::u16string wide;
        std::string utf8;
        bool valid;
    } cases[] = {
        {"empty", u"", "", true},
        {"ASCII", u"--iwad", "--iwad", true},
        {"two bytes", u"C:\\Spiele\\Z\u00E4rn\\zarn.wad", "C:\\Spiele\\Z\xC3\xA4rn\\zarn.wad",
         true},
        {"three bytes", u"\u03A9\u20AC", "\xCE\xA9\xE2\x82\xAC", true},
        {"last of the plane", u"\uFFFF", "\xEF\xBF\xBF", true},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80", true},
        {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF", true},
        {"NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3), true},
        {"unpaired high surrogate", u"a\xD83D", "a\xED\xA0\xBD", false},
        {"unpaired low surrogate", u"\xDE00z", "\xED\xB8\x80z", false},
        {"high surrogate before a letter", u"\xD83Dz", "\xED\xA0\xBDz", false},
        {"two high surrogates", u"\xD83D\xD83D\xDE00", "\xED\xA0\xBD\xF0\x9F\x98\x80", false},
    };
    for (const auto& c : cases) {
        const std::string utf8 = utf8_from_utf16(c.wide);
        EXPECT_EQ(utf8, c.utf8) << c.name;
        EXPECT_EQ(is_valid_utf8(utf8), c.valid) << c.name;
        // And back, unpaired surrogates included, as paths go to the system on Windows.
        EXPECT_EQ(utf16_from_utf8(utf8), c.wide) << c.name;
    }
}

TEST(Utf16FromUtf8, NeverFailsOnMalformedText) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"stray continuation byte",
         "a\x80"
         "b",
         u"a\uFFFD"
         "b"},
        {"byte that begins nothing", "\xFF", u"\uFFFD"},
        {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"cut short", "Z\xC3", u"Z\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16_from_utf8(c.utf8), c.wide) << c.name;
}

}  // namespace
}  // namespace engine_core::text

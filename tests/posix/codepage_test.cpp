#include "internal.h"
#include "locales.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <stdlib.h>

#include <string>

namespace {

TEST(Codepage, LocaleVariablesInTheirOrder)
{
    struct Variables {
        const char *lc_all, *lc_ctype, *lang, *expected;
    } cases[] = {
        {"ko_KR.UTF-8", "ja_JP.UTF-8", "el_GR.UTF-8", "ko_KR.UTF-8"},
        {"", "ja_JP.UTF-8", "el_GR.UTF-8", "ja_JP.UTF-8"},
        {nullptr, nullptr, "el_GR.UTF-8", "el_GR.UTF-8"},
        {nullptr, nullptr, nullptr, "C"},
    };
    for (const auto &c : cases) {
        const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        const char *values[] = {c.lc_all, c.lc_ctype, c.lang};
        for (int i = 0; i < 3; i++) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_STREQ(locale_name(), c.expected);
    }
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LANG");
}

TEST_F(Locales, TerminalCharsetIsTheOneTheCLibraryHasForTheLocale)
{
    // "" where the locale says nothing of the terminal.
    const struct {
        const char *locale, *charset;
    } cases[] = {
        {"en_US", "ISO-8859-1"}, // glibc's en_US, whatever its name says
        {"ko_KR.EUC-KR", "EUC-KR"},
        {"ko_KR.UTF-8", "UTF-8"},
        {"C.UTF-8", "UTF-8"},
        {"xx_XX.utf8@euro", "UTF-8"}, // the name says so, loaded or not
        {"C", ""},
        {"POSIX", ""},
        {"", ""},
        {"ko_KR.", ""},                // cannot be loaded
        {"xx_XX.NO-SUCH-CHARSET", ""}, // nor this
    };
    for (const auto &c : cases)
        EXPECT_EQ(charset_for_locale(c.locale), c.charset) << c.locale;
}

const char greeting[] = "\xB4\xE7\xBD\xC5\xC0\xBA...";

TEST(Codepage, GreetingReadsInTheCodepage)
{
    EXPECT_EQ(narrow_to_utf8(949, greeting), "당신은...");
    EXPECT_EQ(narrow_to_utf8(1252, greeting), "´ç½ÅÀº...");
    EXPECT_EQ(narrow_to_utf8(1251, greeting), "ґзЅЕАє...");
}

// Code page 1252 is read without the C library's converters: it reads as
// they read it, byte for byte.
TEST(Codepage, Codepage1252AsTheConvertersHaveIt)
{
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int byte = 0x20; byte < 0x100; byte++) {
        if (byte == 0x7F)
            continue;
        char in[1] = {static_cast<char>(byte)}, out[8];
        char *from = in, *to = out;
        size_t left = 1, room = sizeof out;
        std::string expected = iconv(cd, &from, &left, &to, &room) == static_cast<size_t>(-1)
                                   ? "\xEF\xBF\xBD"
                                   : std::string(out, static_cast<size_t>(to - out));
        EXPECT_EQ(narrow_to_utf8(1252, std::string_view(in, 1)), expected) << std::hex << byte;
    }
    iconv_close(cd);
}

TEST(Codepage, BytesThatMeanNothingAndControlsCannotReachTheTerminal)
{
    // 0x81 is undefined in 1252; 0xB4 alone is half a Korean character.
    EXPECT_EQ(narrow_to_utf8(1252, "a\x81z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(narrow_to_utf8(949, "ok\xB4"), "ok\xEF\xBF\xBD");
    EXPECT_EQ(narrow_to_utf8(1252, "a\x1b[2Jb\x07\r\nc\td\x7f"), "a[2Jb\nc\td");
    EXPECT_EQ(narrow_to_utf8(1251, "\x98"), "\xEF\xBF\xBD");
    // A character the converter holds back for a combining mark is not lost
    // to the undefined byte that follows it.
    EXPECT_EQ(narrow_to_utf8(1258, "a\x81"), "a\xEF\xBF\xBD");
    EXPECT_EQ(narrow_to_utf8(1255, "\xF9\xCA"), "\u05E9\xEF\xBF\xBD");
}

TEST(Codepage, Utf8ToATerminalsCharset)
{
    EXPECT_EQ(utf8_to_charset("EUC-KR", "당신은..."), "\xB4\xE7\xBD\xC5\xC0\xBA...");
    EXPECT_EQ(utf8_to_charset("UTF-8", "당신은..."), "당신은...");
    EXPECT_EQ(utf8_to_charset("ASCII", "a─b"), "a-b");
}

TEST(Codepage, TextAsATerminalInAnotherCharsetGetsIt)
{
    // What a character set lacks is approximated, and may grow wider.
    EXPECT_EQ(as_received("ISO-8859-15", "a½b"), "a 1/2 b");
    EXPECT_EQ(as_received("ISO-8859-1", "´ç½"), "´ç½");
    EXPECT_EQ(as_received("EUC-KR", "당신은─"), "당신은─");
    EXPECT_EQ(as_received("ASCII", "a─b"), "a-b");
    EXPECT_EQ(as_received("UTF-8", "\xFF"), "\xFF");
}

} // namespace

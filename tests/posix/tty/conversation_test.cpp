#include "box.h"
#include "locales.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the terminal is taken to do, from the locale and from the answers it
// gives to the questions asked at column 9 (reported as counted from 1):
// each batch asked as the box would, one after the other.
TEST_F(Locales, WhatTheTerminalDoesFromTheLocaleThenFromItsAnswers)
{
    const TextRules utf8 = {"UTF-8", true, false}, utf8_wide = {"UTF-8", false, true},
                    ascii = {"ASCII", false, false}, latin1 = {"ISO-8859-1", false, false},
                    euc_kr = {"EUC-KR", false, true};
    const struct {
        const char *locale;
        std::vector<int> answers;
        bool gave_up;
        TextRules rules;
    } cases[] = {
        // Before any answer: the locale, where it names a character set.
        {"C.UTF-8", {}, false, utf8},
        {"ko_KR.UTF-8", {}, false, utf8_wide},
        {"en_US", {}, false, latin1},
        {"ko_KR.EUC-KR", {}, false, euc_kr},
        // Where it names none, ASCII until the terminal has had its chance;
        // UTF-8, as terminals are now, where it says nothing in time.
        {"C", {}, false, ascii},
        {"C", {}, true, utf8},
        // "ç" one column (UTF-8) or more, then "─" one column or two.
        {"C", {11, 11}, false, utf8},
        {"C", {11, 12}, false, utf8_wide},
        {"C", {12, 11}, false, latin1},
        {"C", {13, 11}, false, latin1},
        {"ko_KR.UTF-8", {11, 11}, false, utf8},
        {"C.UTF-8", {11, 12}, false, utf8_wide},
        {"en_US", {11, 11}, false, utf8},
        {"en_US", {11, 12}, false, utf8_wide},
        {"ko_KR.EUC-KR", {12, 12}, false, euc_kr},
        // UTF-8 said, the width never: as the locale has it.
        {"C", {11}, true, utf8},
        {"ko_KR.UTF-8", {11}, true, utf8_wide},
        // What cannot be an answer is passed over (a key that looks like
        // one, Shift+F3); half the answers are as good as they go.
        {"C", {3, 40}, false, ascii},
        {"C", {3, 40, 11, 40, 11}, false, utf8},
        {"C", {12}, true, latin1},
    };
    for (const auto &c : cases) {
        Measurement measured(c.locale);
        ASSERT_NE(measured.question(4, 9, 20), "");
        for (int column : c.answers) {
            measured.answer(column);
            // The next batch, where there is one, as the box redraws.
            if (!measured.awaiting())
                measured.question(4, 9, 20);
        }
        if (c.gave_up)
            measured.give_up();
        EXPECT_EQ(measured.rules(), c.rules)
            << c.locale << " " << testing::PrintToString(c.answers);
    }
}

// What goes out: the character in doubt at the cell, then where the cursor
// went, then device attributes, which every answering terminal answers
// last. "─" (two of whose bytes are C1 controls to a terminal of one byte
// a character) only where the box goes out in UTF-8 anyway, or once the
// terminal has said it reads UTF-8.
TEST_F(Locales, AskedInBatchesEachEndedByDeviceAttributes)
{
    const std::string where = "\x1b[5;10H", encoding = where + "\xC3\xA7\x1b[6n",
                      width = where + "\xE2\x94\x80\x1b[6n", attributes = "\x1b[c";
    Measurement utf8("C.UTF-8");
    EXPECT_EQ(utf8.question(0, 78, 2), ""); // no room for a wide character
    EXPECT_EQ(utf8.question(4, 9, 20), encoding + width + attributes);
    EXPECT_TRUE(utf8.awaiting());
    EXPECT_EQ(utf8.question(4, 9, 20), "");
    utf8.answer(11);
    utf8.answer(11);
    EXPECT_FALSE(utf8.awaiting());
    EXPECT_EQ(utf8.question(4, 9, 20), "");

    for (const char *locale : {"C", "en_US"}) {
        Measurement m(locale);
        EXPECT_EQ(m.question(4, 9, 20), encoding + attributes) << locale;
        EXPECT_EQ(m.question(4, 9, 20), "") << locale; // still awaited
        m.answer(11);
        EXPECT_EQ(m.question(4, 9, 20), width + attributes) << locale;
        m.answer(12);
        EXPECT_EQ(m.question(4, 9, 20), "") << locale;
    }
    // A terminal of one byte a character is asked nothing more.
    Measurement latin1("C");
    latin1.question(4, 9, 20);
    latin1.answer(12);
    EXPECT_FALSE(latin1.to_ask());
    // Nor one that never answers.
    Measurement silent("C");
    silent.question(4, 9, 20);
    silent.give_up();
    EXPECT_EQ(silent.question(4, 9, 20), "");
}

TEST(Replies, ToldApartFromKeys)
{
    const struct {
        std::string in;
        Reply reply;
        size_t used;
        int column;
    } cases[] = {
        {"\x1b[12;31R", Reply::cursor, 8, 31},
        {"\x1b[1;2R\r", Reply::cursor, 6, 2}, // Shift+F3 looks the same
        {"\x1b[?64;1;2;6;22c", Reply::attributes, 15, 0},
        {"\x1b[?6c", Reply::attributes, 5, 0},
        {"\x1b", Reply::incomplete, 0, 0},
        {"\x1b[12;3", Reply::incomplete, 0, 0},
        {"\x1b[?64;", Reply::incomplete, 0, 0},
        {"\x1b[31R", Reply::none, 0, 0},
        {"\x1b[;31R", Reply::none, 0, 0},
        {"\x1b[12;R", Reply::none, 0, 0},
        {"\x1b[?12;31R", Reply::none, 0, 0},
        {"\x1b[12;31c", Reply::none, 0, 0},
        {"\x1b[A", Reply::none, 0, 0},
        {"\x1bOP", Reply::none, 0, 0},
        {"\r", Reply::none, 0, 0},
        {"\x1b[" + std::string(40, '1'), Reply::none, 0, 0},
    };
    for (const auto &c : cases) {
        size_t used = 0;
        int column = 0;
        EXPECT_EQ(read_reply(c.in, &used, &column), c.reply) << testing::PrintToString(c.in);
        if (c.reply == Reply::cursor || c.reply == Reply::attributes) {
            EXPECT_EQ(used, c.used) << testing::PrintToString(c.in);
            EXPECT_EQ(column, c.column) << testing::PrintToString(c.in);
        }
    }
}

} // namespace

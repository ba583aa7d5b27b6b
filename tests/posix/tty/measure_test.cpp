#include "box.h"
#include "locales.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the terminal is taken to do, from the locale and from the answers it
// gives to the question asked at column 9 (reported as counted from 1).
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
        {"ko_KR.EUC-KR", {12, 12}, false, euc_kr},
        // What cannot be an answer is passed over (a key that looks like
        // one, Shift+F3); half the answers are as good as they go.
        {"C", {3, 40, 11}, false, ascii},
        {"C", {3, 40, 11, 40, 11}, false, utf8},
        {"C", {12}, true, latin1},
    };
    for (const auto &c : cases) {
        Measurement measured(c.locale);
        ASSERT_NE(measured.question(4, 9, 20), "");
        for (int column : c.answers)
            measured.answer(column);
        if (c.gave_up)
            measured.give_up();
        EXPECT_EQ(measured.rules(), c.rules)
            << c.locale << " " << testing::PrintToString(c.answers);
    }
}

TEST(Measurement, AskedOnceWhereThereIsRoom)
{
    Measurement measured("C");
    EXPECT_FALSE(measured.awaiting());
    EXPECT_EQ(measured.question(0, 78, 2), ""); // no room for a wide character
    // The character in doubt at the cell, then where the cursor went.
    EXPECT_EQ(measured.question(4, 9, 20),
              "\x1b[5;10H\xC3\xA7\x1b[6n\x1b[5;10H\xE2\x94\x80\x1b[6n");
    EXPECT_TRUE(measured.awaiting());
    EXPECT_GT(measured.time_left(), 0);
    EXPECT_EQ(measured.question(4, 9, 20), "");
    measured.answer(11);
    measured.answer(11);
    EXPECT_FALSE(measured.awaiting());
}

} // namespace

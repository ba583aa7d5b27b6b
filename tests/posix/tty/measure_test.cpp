#include "locales.h"
#include "tty.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the terminal is taken to do, from the locale and from the answers it
// gives to the questions asked at column 9 (reported as counted from 1; 0
// where no answer came): each batch asked as the box would, one after the
// other.
TEST_F(Locales, WhatTheTerminalDoesFromTheLocaleThenFromItsAnswers)
{
    const TextRules utf8 = {"UTF-8", true, false}, utf8_wide = {"UTF-8", false, true},
                    ascii = {"ASCII", false, false}, latin1 = {"ISO-8859-1", false, false},
                    euc_kr = {"EUC-KR", false, true};
    const struct {
        const char *locale;
        std::vector<int> answers;
        TextRules rules;
    } cases[] = {
        // Before any answer: the locale, where it names a character set.
        {"C.UTF-8", {}, utf8},
        {"ko_KR.UTF-8", {}, utf8_wide},
        {"en_US", {}, latin1},
        {"ko_KR.EUC-KR", {}, euc_kr},
        // Where it names none, ASCII until the terminal has had its chance;
        // UTF-8, as terminals are now, where it says nothing in time.
        {"C", {}, ascii},
        {"C", {0}, utf8},
        // "ç" one column (UTF-8) or more, then "─" one column or two.
        {"C", {11, 11}, utf8},
        {"C", {11, 12}, utf8_wide},
        {"C", {12}, latin1},
        {"C", {13}, latin1},
        {"ko_KR.UTF-8", {11, 11}, utf8},
        {"C.UTF-8", {11, 12}, utf8_wide},
        {"en_US", {11, 11}, utf8},
        {"en_US", {11, 12}, utf8_wide},
        {"ko_KR.EUC-KR", {12}, euc_kr},
        // "─" asked with "ç", on a terminal that turns out not to read
        // UTF-8: its answer says nothing of widths.
        {"C.UTF-8", {12, 14}, latin1},
        // UTF-8 said, the width never: as the locale has it.
        {"C", {11, 0}, utf8},
        {"ko_KR.UTF-8", {11, 0}, utf8_wide},
        // An answer that cannot be one says nothing either.
        {"C", {40}, utf8},
    };
    for (const auto &c : cases) {
        Measurement measured(c.locale);
        Questions asked = measured.question(4, 9, 20);
        ASSERT_GT(asked.count, 0);
        int next = 0;
        for (int column : c.answers) {
            measured.answer(asked.tags[next++], column);
            // The next batch, where there is one, as the box redraws.
            if (next == asked.count) {
                asked = measured.question(4, 9, 20);
                next = 0;
            }
        }
        EXPECT_EQ(measured.rules(), c.rules)
            << c.locale << " " << testing::PrintToString(c.answers);
    }
}

// What goes out: the character in doubt at the cell, then where the cursor
// went, then device attributes, which every answering terminal answers
// last. "─" (two of whose bytes are C1 controls to a terminal of one byte
// a character) only where the box goes out in UTF-8 anyway, or once the
// terminal has said it reads UTF-8. Nothing on the first row, where keys
// send what looks like an answer.
TEST_F(Locales, AskedInBatchesEachEndedByDeviceAttributes)
{
    const std::string where = "\x1b[5;10H", encoding = where + "\xC3\xA7\x1b[6n",
                      width = where + "\xE2\x94\x80\x1b[6n", attributes = "\x1b[c";
    Measurement utf8("C.UTF-8");
    EXPECT_EQ(utf8.question(4, 78, 2).count, 0); // no room for a wide character
    EXPECT_EQ(utf8.question(0, 9, 20).count, 0); // the first row
    Questions asked = utf8.question(4, 9, 20);
    EXPECT_EQ(asked.bytes, encoding + width + attributes);
    ASSERT_EQ(asked.count, 2);
    EXPECT_TRUE(utf8.awaiting());
    EXPECT_EQ(utf8.question(4, 9, 20).count, 0);
    utf8.answer(asked.tags[0], 11);
    utf8.answer(asked.tags[1], 11);
    EXPECT_FALSE(utf8.awaiting());
    EXPECT_EQ(utf8.question(4, 9, 20).count, 0);

    for (const char *locale : {"C", "en_US"}) {
        Measurement m(locale);
        asked = m.question(4, 9, 20);
        EXPECT_EQ(asked.bytes, encoding + attributes) << locale;
        EXPECT_EQ(m.question(4, 9, 20).count, 0) << locale; // still awaited
        m.answer(asked.tags[0], 11);
        asked = m.question(4, 9, 20);
        EXPECT_EQ(asked.bytes, width + attributes) << locale;
        m.answer(asked.tags[0], 12);
        EXPECT_EQ(m.question(4, 9, 20).count, 0) << locale;
    }
    // A terminal of one byte a character is asked nothing more.
    Measurement latin1("C");
    latin1.answer(latin1.question(4, 9, 20).tags[0], 12);
    EXPECT_FALSE(latin1.to_ask());
    // Nor one that never answers.
    Measurement silent("C");
    silent.answer(silent.question(4, 9, 20).tags[0], 0);
    EXPECT_EQ(silent.question(4, 9, 20).count, 0);
}

} // namespace

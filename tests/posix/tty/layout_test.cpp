#include "layout_check.h"
#include "tty.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

TEST(TextWidth, DoubleWidthCombiningAndAmbiguousCharacters)
{
    // Columns where the terminal draws characters of ambiguous width one
    // column wide, and where it draws them two.
    const struct {
        const char *text;
        int narrow, wide;
    } cases[] = {
        {"merong", 6, 6}, {"당신은...", 9, 9}, {"´ç½ÅÀº...", 9, 12}, {"日本語", 6, 6},
        {"ｱ", 1, 1},      {"Ａ", 2, 2},        {"e\u0301", 1, 1},    {"\U0001F600", 2, 2},
        {"┌──┐", 4, 8},   {"ґзЅЕАє", 6, 9},    {"", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text_width(c.text, false), c.narrow) << c.text;
        EXPECT_EQ(text_width(c.text, true), c.wide) << c.text;
    }
}

TEST(BoxLayout, CentredWithTheButtonCentredUnderTheText)
{
    BoxLayout box = layout_box("Hello", "당신은...", 80, 24);
    EXPECT_EQ(box.lines, std::vector<std::string>{"당신은..."});
    EXPECT_EQ(box.width, 24);
    EXPECT_EQ(box.height, 6);
    EXPECT_EQ(box.left, 28);
    EXPECT_EQ(box.top, 9);
    EXPECT_EQ(box.ok_row, 13);
    EXPECT_EQ(box.ok_right - box.ok_left, 6);
    EXPECT_EQ(box.ok_left - box.left, box.left + box.width - box.ok_right);
    EXPECT_EQ(box.close_row, box.top);
    EXPECT_EQ(box.close_right, box.left + box.width - 2);
}

TEST(BoxLayout, WideTextBreaksBetweenCharactersNeverInsideOne)
{
    // 14 columns of Hangul on a terminal with room for 10 in a box.
    BoxLayout box = layout_box("Hello", "가나다라마바사", 16, 24);
    EXPECT_EQ(box.lines, (std::vector<std::string>{"가나다라마", "바사"}));
    EXPECT_EQ(box.width, 16);
    EXPECT_EQ(box.left, 0);
}

TEST(BoxLayout, TextBreaksAtSpacesAndLineFeeds)
{
    BoxLayout box = layout_box("Hello", "one two three four\nfive", 16, 24);
    EXPECT_EQ(box.lines, (std::vector<std::string>{"one two", "three four", "five"}));
    box = layout_box("Hello", "a\tb", 80, 24);
    EXPECT_EQ(box.lines, std::vector<std::string>{"a   b"});
}

TEST(BoxLayout, AmbiguousCharactersTakeWhatTheTerminalGivesThem)
{
    // The greeting read in code page 1252, on a terminal that draws its
    // ambiguous characters two columns wide: still within its room.
    BoxLayout box = layout_box("Hello", "´ç½ÅÀº... ´ç½ÅÀº...", 20, 24, true);
    EXPECT_EQ(box.lines, (std::vector<std::string>{"´ç½ÅÀº...", "´ç½ÅÀº..."}));
    EXPECT_EQ(broken_layout(box, 20), "");
    EXPECT_EQ(layout_box("Hello", "´ç½ÅÀº... ´ç½ÅÀº...", 20, 24, false).lines.size(), 2u);
    EXPECT_EQ(layout_box("Hello", "´ç½ÅÀº...´ç½ÅÀº", 24, 24, false).lines.size(), 1u);
    EXPECT_EQ(layout_box("Hello", "´ç½ÅÀº...´ç½ÅÀº", 24, 24, true).lines.size(), 2u);
}

// The button as wide as its label and four ("[ 확인 ]" is 8 columns),
// centred, drawn whole or not at all; a label wider than the text widens
// the box.
TEST(BoxLayout, TheButtonAsWideAsItsLabel)
{
    const struct {
        const char *label;
        int width;
    } cases[] = {{"OK", 6}, {"확인", 8}, {"Tamam", 9}, {"ตกลง", 8}};
    for (const auto &c : cases) {
        BoxLayout box = layout_box("Hello", "merong", 80, 24, false, c.label);
        EXPECT_EQ(box.ok, std::string("[ ") + c.label + " ]");
        EXPECT_EQ(box.ok_right - box.ok_left, c.width) << c.label;
        EXPECT_LE(abs((box.ok_left - box.left) - (box.left + box.width - box.ok_right)), 1)
            << c.label;
        std::string drawn = render_box(box, "Hello", true, false);
        EXPECT_NE(drawn.find(box.ok), std::string::npos) << c.label;
    }
    EXPECT_EQ(layout_box("H", "m", 80, 24, false, "A rather long label").width, 19 + 4 + 6);
    // Too narrow for it and the borders: no frame; for it alone: "OK".
    EXPECT_FALSE(layout_box("Hello", "merong", 9, 24, false, "확인").framed);
    EXPECT_TRUE(layout_box("Hello", "merong", 10, 24, false, "확인").framed);
    EXPECT_EQ(layout_box("Hello", "merong", 8, 24, false, "확인").ok, "[ 확인 ]");
    EXPECT_EQ(layout_box("Hello", "merong", 7, 24, false, "확인").ok, "[ OK ]");
    for (int cols = 1; cols <= 30; cols++)
        EXPECT_EQ(broken_layout(layout_box("Hello", "merong", cols, 24, false, "확인"), cols), "")
            << cols;
    EXPECT_EQ(line_box("Hello", "merong", "확인"), "\r\nHello: merong  [ 확인 ] ");
}

TEST(BoxLayout, LongCaptionWidensTheBox)
{
    BoxLayout box = layout_box("A rather long caption for a box", "merong", 80, 24);
    EXPECT_EQ(box.width, 31 + 8);
}

// Where the screen has too few rows, the blank rows go first, then the
// frame and the caption, then the text, a line at a time: the button stays.
TEST(BoxLayout, TheBoxShrinksToWhatFits)
{
    const struct {
        const char *text;
        int cols, rows;
        bool framed, padded;
        std::vector<std::string> lines;
        int ok_row;
    } cases[] = {
        {"merong", 80, 24, true, true, {"merong"}, 13},
        {"merong", 80, 6, true, true, {"merong"}, 4},
        {"merong", 20, 5, true, false, {"merong"}, 2},
        {"merong", 80, 4, true, false, {"merong"}, 2},
        {"merong", 80, 3, false, false, {"merong"}, 1},
        {"merong", 10, 3, false, false, {"merong"}, 1},
        {"one two three", 8, 3, false, false, {"one two", "three"}, 2},
        {"one two three", 8, 2, false, false, {"one two"}, 1},
        {"merong", 80, 1, false, false, {"merong"}, 0},
        {"merong", 10, 1, false, false, {"me"}, 0},
        {"merong", 6, 1, false, false, {""}, 0},
    };
    for (const auto &c : cases) {
        BoxLayout box = layout_box("Hello", c.text, c.cols, c.rows);
        const std::string where = std::to_string(c.cols) + "x" + std::to_string(c.rows);
        EXPECT_EQ(box.framed, c.framed) << where;
        EXPECT_EQ(box.padded, c.padded) << where;
        EXPECT_EQ(box.lines, c.lines) << where;
        EXPECT_EQ(box.ok_row, c.ok_row) << where;
        EXPECT_EQ(broken_layout(box, c.cols), "") << where;
        std::string drawn = render_box(box, "Hello", true, false);
        EXPECT_NE(drawn.find("[ OK ]"), std::string::npos) << where;
        EXPECT_EQ(drawn.find("Hello") != std::string::npos, c.framed) << where;
    }
    // On one row, the text before the button, as TERM=dumb's line has it.
    BoxLayout line = layout_box("Hello", "merong", 80, 1);
    EXPECT_EQ(line.ok_left - line.text_left, 8);
    // Narrower than the button: what fits, and no button.
    BoxLayout tiny = layout_box("Hello", "merong", 1, 1);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.left, 0);
    EXPECT_EQ(tiny.top, 0);
    EXPECT_EQ(tiny.ok_row, -1);
}

TEST(BoxLayout, NoLineWiderThanItsRoomAndClicksOnlyOnWhatIsDrawn)
{
    for (int cols = 1; cols <= 30; cols++) {
        for (int rows : {1, 2, 3, 5, 24}) {
            for (std::string_view text :
                 {" bcd\t", "a\tb\tc\td", "가나 다라\t마", "merong", "x  y"}) {
                EXPECT_EQ(broken_layout(layout_box("Hello", text, cols, rows), cols), "")
                    << cols << "x" << rows << " " << text;
            }
        }
    }
    EXPECT_EQ(layout_box("Hello", "merong", 7, 24).close_row, -1); // no frame
}

} // namespace

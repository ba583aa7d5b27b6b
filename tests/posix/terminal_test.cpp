#include "internal.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// A terminfo entry of the test's own, compiled into a folder of its own.
class Terminfo : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/merong-terminfo-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        const std::string source = dir + "/entry";
        FILE *f = fopen(source.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // Delays that an old terminal needs after a sequence.
        fputs("merong-padded|strings with delays,\n"
              "\tsmcup=\\E[?1049h$<50>, rmcup=\\E[?1049l$<5/>, civis=\\E[?25l$<2*>,\n"
              "\tcnorm=\\E[?25h, sc=\\E7$<20>, rc=\\E8, colors#8, bce,\n",
              f);
        fclose(f);
        ASSERT_EQ(system(("tic -o " + dir + " " + source).c_str()), 0);
        setenv("TERMINFO", dir.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("TERMINFO");
        EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
    }
    static inline std::string dir;
};

TEST_F(Terminfo, DelaysAreKeptAsPaddingNeverWrittenAsText)
{
    TerminalCaps caps = caps_for("merong-padded", Nearest::terminal);
    for (const std::string *s : {&caps.enter_alternate, &caps.leave_alternate, &caps.hide_cursor,
                                 &caps.show_cursor, &caps.save_position, &caps.restore_position}) {
        EXPECT_EQ(s->find("$<"), std::string::npos) << testing::PrintToString(*s);
    }
    EXPECT_EQ(caps.enter_alternate.substr(0, 8), "\x1b[?1049h");
    EXPECT_EQ(caps.show_cursor, "\x1b[?25h");
    EXPECT_EQ(caps.restore_position, "\x1b"
                                     "8");
    EXPECT_TRUE(caps.back_colour_erase);
}

TEST_F(Terminfo, NoAlternateScreenInScreenOrMoshAndNoMouseWhereScreenIs)
{
    const struct {
        Nearest nearest;
        bool screen_between, alternate, mouse;
    } cases[] = {
        {Nearest::terminal, false, true, true},
        {Nearest::screen, true, false, false},
        {Nearest::mosh, false, false, true},
        // tmux inside screen: tmux's alternate screen, and screen's lone Esc.
        {Nearest::terminal, true, true, false},
    };
    for (const auto &c : cases) {
        TerminalCaps caps = caps_for("merong-padded", c.nearest, c.screen_between);
        EXPECT_EQ(!caps.enter_alternate.empty(), c.alternate);
        EXPECT_EQ(!caps.leave_alternate.empty(), c.alternate);
        EXPECT_EQ(caps.mouse, c.mouse);
    }
}

TEST(Terminal, TheNearestTerminalByItsServerAmongTheForebears)
{
    // Where both are named, the nearer is the one whose server started the
    // process's forebears (here, the test's parent). mosh is told by what
    // its server sets where its server is not seen.
    const std::string parent = std::to_string(getppid()), stranger = "999999999";
    const struct {
        std::string sty, tmux;
        bool mosh_variable;
        Nearest nearest;
    } cases[] = {
        {parent + ".pts-0.host", "", false, Nearest::screen},
        {"", "/tmp/tmux-0/default," + parent + ",0", false, Nearest::terminal},
        {"", "", false, Nearest::terminal},
        {parent + ".pts-0.host", "/tmp/tmux-0/default," + stranger + ",0", false,
         Nearest::screen}, // tmux outside
        {stranger + ".pts-0.host", "/tmp/tmux-0/default," + parent + ",0", false,
         Nearest::terminal}, // screen outside
        {stranger + ".pts-0.host", "/tmp/tmux-0/default," + stranger + ",0", false,
         Nearest::screen}, // in doubt
        {"", "", true, Nearest::mosh},
        {"", "/tmp/tmux-0/default," + parent + ",0", true, Nearest::terminal}, // tmux in mosh
    };
    for (const auto &c : cases) {
        c.sty.empty() ? unsetenv("STY") : setenv("STY", c.sty.c_str(), 1);
        c.tmux.empty() ? unsetenv("TMUX") : setenv("TMUX", c.tmux.c_str(), 1);
        c.mosh_variable ? setenv("NCURSES_NO_UTF8_ACS", "1", 1) : unsetenv("NCURSES_NO_UTF8_ACS");
        EXPECT_EQ(nearest_terminal(), c.nearest) << "STY=" << c.sty << " TMUX=" << c.tmux;
    }
    unsetenv("STY");
    unsetenv("TMUX");
    unsetenv("NCURSES_NO_UTF8_ACS");
}

} // namespace

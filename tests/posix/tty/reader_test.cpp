#include "internal.h"
#include "tty.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// A terminal's input, as a pipe that does not block; the reader left with
// nothing owed, answered or kept once done.
class Input : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
    void TearDown() override
    {
        Token token;
        while (read_token(fds_[0], &token) == ReadStatus::token) {
        }
        // Whatever is owed, paid: a report pays the first report owed,
        // attributes what follows.
        for (int i = 0; i < 8; i++)
            write_all(fds_[1], "\x1b[2;1R\x1b[?6c");
        keys();
        Answer answers[8];
        take_answers(answers, 8);
        give_back_keys(fds_[0]); // (no terminal: nothing given back)
        close(fds_[0]);
        close(fds_[1]);
    }
    void type(std::string_view bytes) { ASSERT_TRUE(write_all(fds_[1], bytes)); }
    // The keys and clicks read from all that was typed.
    std::string keys()
    {
        std::string out;
        Token token;
        for (;;) {
            ReadStatus status = read_token(fds_[0], &token);
            if (status == ReadStatus::token)
                out += std::string(token.bytes, token.size) + "|";
            else if (status != ReadStatus::read)
                return out;
        }
    }
    std::string answers()
    {
        Answer answers[8];
        int n = take_answers(answers, 8);
        std::string out;
        for (int i = 0; i < n; i++)
            out += std::to_string(answers[i].tag) + ":" + std::to_string(answers[i].column) + " ";
        return out;
    }
    int fds_[2] = {-1, -1};
};

// Reports answer the questions owed, in order; the keys that look like one
// (F3 with modifiers, "\e[1;3R", on row 1, where nothing is asked) stay
// keys, before or among the replies, and so does anything typed meanwhile.
TEST_F(Input, AReportAnswersOnlyTheQuestionOfItsRow)
{
    const int tags[] = {7, 8};
    owe(9, tags, 2);
    EXPECT_TRUE(replies_owed());
    type("\x1b[1;3R"
         "a"
         "\x1b[10;11R"
         "\x1b[1;3R"
         "\x1b[10;12R"
         "\r"
         "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"
         "b");
    EXPECT_EQ(keys(), "\x1b[1;3R|a|\x1b[1;3R|\r|b|");
    EXPECT_EQ(answers(), "7:11 8:12 ");
    EXPECT_FALSE(replies_owed());
}

// Device attributes come last: before the reports owed, they are no answer
// (typed, or pasted). A report from another row than the question's (the
// terminal shrunk meanwhile) answers it with nothing known. Replies that
// nobody owes, whatever their row, are no keys either.
TEST_F(Input, RepliesOwedOrNotAreNeverKeys)
{
    const int tags[] = {1, 2};
    owe(4, tags, 2);
    type("\x1b[5;11R"
         "\x1b[?62;22c"
         "\x1b[3;12R");
    EXPECT_EQ(keys(), "");
    EXPECT_TRUE(replies_owed());
    type("\x1b[?62;22c"
         "\x1b[5;12R"
         "\x1b[?1;2c"
         "\x1b[I"
         "\x1b[1;16R");
    EXPECT_EQ(keys(), "\x1b[I|\x1b[1;16R|"); // for the box, which passes over the first
    EXPECT_EQ(answers(), "1:11 2:0 ");
    EXPECT_FALSE(replies_owed());
}

// Two batches owed at once, the replies read in pieces, one read at a time
// between them: each answer goes to its question.
TEST_F(Input, BatchesAnsweredInOrder)
{
    const int first[] = {1}, second[] = {2};
    owe(4, first, 1);
    owe(6, second, 1);
    for (std::string_view piece : {"\x1b[5;", "11R\x1b", "[?6", "2c\x1b[7;1", "2R\x1b[?62c"}) {
        type(piece);
        EXPECT_EQ(keys(), "") << piece;
    }
    EXPECT_EQ(answers(), "1:11 2:12 ");
    EXPECT_FALSE(replies_owed());
}

} // namespace

#include "tty.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds the input to the tokenizer a byte at a time, each token it ends
// added to `tokens`.
void feed(Tokenizer &tokenizer, std::string_view in, std::vector<Token> &tokens)
{
    for (char c : in) {
        for (;;) {
            Token token;
            Tokenizer::Fed fed = tokenizer.feed(c, &token);
            if (fed != Tokenizer::Fed::nothing)
                tokens.push_back(token);
            if (fed != Tokenizer::Fed::token_and_again)
                break;
        }
    }
}

// The tokens of all of the input, and the sequence left under way ended,
// as a box's wait for a lone Esc ends it.
std::vector<Token> tokens_of(std::string_view in)
{
    Tokenizer tokenizer;
    std::vector<Token> tokens;
    feed(tokenizer, in, tokens);
    Token token;
    if (tokenizer.flush(&token))
        tokens.push_back(token);
    return tokens;
}

std::string describe(const std::vector<Token> &tokens)
{
    std::string out;
    for (const Token &t : tokens) {
        switch (t.kind) {
        case Token::Kind::key:
            out += t.key == Key::enter    ? "enter"
                   : t.key == Key::space  ? "space"
                   : t.key == Key::escape ? "esc"
                                          : "key(" + std::string(t.bytes, t.size) + ")";
            break;
        case Token::Kind::mouse:
            out += "mouse(" + std::to_string(t.button) + "," + std::to_string(t.column) + "," +
                   std::to_string(t.row) + (t.release ? ",up)" : ",down)");
            break;
        case Token::Kind::cursor_report:
            out += "cpr(" + std::to_string(t.row) + "," + std::to_string(t.column) + ")";
            break;
        case Token::Kind::attributes:
            out += "da";
            break;
        case Token::Kind::report:
            out += "report(" + std::string(t.bytes, t.size) + ")";
            break;
        }
        out += " ";
    }
    return out;
}

TEST(Tokens, KeysClicksAndReplies)
{
    const std::string long_digits = "\x1b[" + std::string(300, '1');
    const struct {
        std::string in, tokens;
    } cases[] = {
        {"\r\n a", "enter enter space key(a) "},
        {"\x1b", "esc "},                 // alone, once its wait is over
        {"\x1b\x1b", "esc esc "},         // Esc, then another
        {"\x1b\r", "esc enter "},         // Esc held back, sent with Enter
        {"\x1bOM", "enter "},             // keypad Enter
        {"\x1bOP", "key(\x1bOP) "},       // F1
        {"\x1b[A", "key(\x1b[A) "},       // an arrow
        {"\x1b[15~", "key(\x1b[15~) "},   // F5
        {"\x1bx", "key(\x1bx) "},         // Alt+x
        {"\x1b[1;3R", "cpr(1,3) "},       // Alt+F3, or a report: the reader decides
        {"\x1b[12;31R", "cpr(12,31) "},   // a cursor position report
        {"\x1b[31R", "key(\x1b[31R) "},   // one value: no report
        {"\x1b[;31R", "key(\x1b[;31R) "}, // an empty value
        {"\x1b[12;R", "key(\x1b[12;R) "},
        {"\x1b[?12;31R", "key(\x1b[?12;31R) "},            // the DEC form is not asked for
        {"\x1b[?62;22c", "da "},                           // device attributes
        {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "da "}, // xterm's own, 35 bytes
        {"\x1b[<0;38;14M\x1b[<0;38;14m", "mouse(0,38,14,down) mouse(0,38,14,up) "},
        {"\x1b[M !!\x1b[M#!!", "mouse(0,1,1,down) mouse(0,1,1,up) "},
        {"\x1b[<0;1;2;3M", "key(\x1b[<0;1;2;3M) "}, // four values: no report
        // The terminal's own reports: focus, and the marks around a paste.
        {"\x1b[I\x1b[O", "report(\x1b[I) report(\x1b[O) "},
        {"\x1b[200~a\x1b[201~", "report(\x1b[200~) key(a) report(\x1b[201~) "},
        {"\x1b[1I", "key(\x1b[1I) "}, // Shift+Tab's kin, not focus
        {"\x1b[2~", "key(\x1b[2~) "}, // Insert
        {"\x1b[?200~", "key(\x1b[?200~) "},
        // A sequence cut short: the byte that cut it is read on its own.
        {"\x1b[\r", "key(\x1b[) enter "},
        {"\x1b[1;\x1b[A", "key(\x1b[1;) key(\x1b[A) "},
        {"\x1bO\r", "key(\x1bO) enter "},
        {"\x1b[<0;1\r", "key(\x1b[<0;1) enter "},
        // Longer than any sequence: passed over, the rest read afresh.
        {long_digits.substr(0, 260) + "\r",
         "key(" + long_digits.substr(0, 32) + ") key(1) key(1) key(1) key(1) enter "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(tokens_of(c.in)), c.tokens) << testing::PrintToString(c.in);
}

// A reply cut anywhere is still one reply, with the keys around it keys:
// a read ends anywhere, a slow link sends it in pieces.
TEST(Tokens, AReplyCutAtEveryByteIsOneReply)
{
    const std::string replies[] = {"\x1b[12;31R", "\x1b[?62;22c",
                                   "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"};
    for (const std::string &reply : replies) {
        const std::string in = "a" + reply + "\r";
        const std::string expected = describe(tokens_of(in));
        for (size_t cut = 1; cut < in.size(); cut++) {
            Tokenizer tokenizer;
            std::vector<Token> tokens;
            feed(tokenizer, std::string_view(in).substr(0, cut), tokens);
            // Between the pieces, nothing of the reply is taken for a key.
            if (cut < in.size() - 1) {
                EXPECT_EQ(describe(tokens), "key(a) ") << testing::PrintToString(in) << cut;
            }
            feed(tokenizer, std::string_view(in).substr(cut), tokens);
            EXPECT_EQ(describe(tokens), expected)
                << testing::PrintToString(in) << " cut at " << cut;
        }
    }
}

// Whether the input, read as it comes, dismisses a box laid out so.
bool dismissed_by(std::string_view in, const BoxLayout &box)
{
    BoxTarget pressed = BoxTarget::none;
    bool dismissed = false;
    for (const Token &token : tokens_of(in))
        dismissed = dismissed || dismisses(token, box, &pressed);
    return dismissed;
}

TEST(BoxInput, KeysThatDismiss)
{
    BoxLayout box = layout_box("Hello", "merong", 80, 24);
    const struct {
        std::string in;
        bool dismissed;
    } cases[] = {
        {"\r", true},         {"\n", true},      {" ", true},       {"\x1b", true},
        {"\x1bOM", true},     {"a", false},      {"\x1b[A", false}, {"\x1bx", false},
        {"\x1b[1;3R", false}, {"\x1b[\r", true}, {"\x1bO ", true},  {"\x1b[?62;22c", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dismissed_by(c.in, box), c.dismissed) << testing::PrintToString(c.in);
}

TEST(BoxInput, AClickIsAPressAndAReleaseOnTheSameButton)
{
    BoxLayout box = layout_box("Hello", "merong", 80, 24);
    auto sgr = [](int row, int column, char end, int button = 0) {
        return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column + 1) + ";" +
               std::to_string(row + 1) + end;
    };
    auto x10 = [](int row, int column, int button) {
        return std::string("\x1b[M") + static_cast<char>(32 + button) +
               static_cast<char>(33 + column) + static_cast<char>(33 + row);
    };
    const int ok_row = box.ok_row, ok = box.ok_left, close_row = box.close_row,
              close = box.close_left;
    const struct {
        std::string in;
        bool dismissed;
    } cases[] = {
        {sgr(ok_row, ok, 'M') + sgr(ok_row, ok, 'm'), true},
        {sgr(ok_row, ok, 'M') + sgr(ok_row, box.ok_right - 1, 'm'), true},
        {sgr(close_row, close, 'M') + sgr(close_row, close + 2, 'm'), true},
        {x10(ok_row, ok, 0) + x10(ok_row, ok + 1, 3), true},
        {sgr(ok_row, ok, 'm'), false},                             // a release alone
        {sgr(ok_row, ok, 'M'), false},                             // a press alone
        {sgr(box.top + 2, ok, 'M') + sgr(ok_row, ok, 'm'), false}, // pressed elsewhere
        {sgr(ok_row, ok, 'M') + sgr(box.top + 2, ok, 'm'), false}, // released elsewhere
        {sgr(close_row, close, 'M') + sgr(ok_row, ok, 'm'), false},
        {sgr(ok_row, box.ok_right, 'M') + sgr(ok_row, box.ok_right, 'm'), false},
        {sgr(ok_row, ok, 'M', 2) + sgr(ok_row, ok, 'm', 2), false}, // the right button
        {sgr(ok_row, ok, 'M', 4) + sgr(ok_row, ok, 'm', 4), false}, // with Shift
        {x10(ok_row, ok, 2) + x10(ok_row, ok, 3), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dismissed_by(c.in, box), c.dismissed) << testing::PrintToString(c.in);
}

} // namespace

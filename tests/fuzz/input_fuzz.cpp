// The terminal's input, as tokens for a box: whatever comes, a byte ends at
// most two tokens (a sequence it cut short, and itself), no token holds
// more than it was given, what it says of a cell is a cell the terminal
// can have, and the box takes any of them.
#include "check.h"
#include "tty.h"

#include <stdint.h>

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // A terminal of some size.
    BoxLayout box = layout_box("Hello", "merong", 1 + data[0] % 200, 1 + data[1] % 80);
    std::string_view in(reinterpret_cast<const char *>(data + 2), size - 2);
    Tokenizer tokenizer;
    BoxTarget pressed = BoxTarget::none;
    size_t since_token = 0; // bytes fed since the last token
    auto take = [&](const Token &token) {
        CHECK(token.size <= sizeof token.bytes);
        CHECK(token.size >= 1 || token.kind != Token::Kind::key);
        if (token.kind == Token::Kind::cursor_report)
            CHECK(token.row >= 1 && token.column >= 0);
        if (dismisses(token, box, &pressed))
            pressed = BoxTarget::none; // the next box
        since_token = 0;
    };
    for (char c : in) {
        since_token++;
        Token token;
        Tokenizer::Fed fed = tokenizer.feed(c, &token);
        if (fed != Tokenizer::Fed::nothing)
            take(token);
        if (fed == Tokenizer::Fed::token_and_again) {
            fed = tokenizer.feed(c, &token);
            CHECK(fed != Tokenizer::Fed::token_and_again);
            if (fed == Tokenizer::Fed::token)
                take(token);
        }
        // No sequence is followed without end.
        CHECK(since_token <= 260);
    }
    Token token;
    if (tokenizer.flush(&token))
        take(token);
    return 0;
}

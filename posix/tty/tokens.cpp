// The terminal's input as tokens, told apart a byte at a time: keys, mouse
// reports, the terminal's replies to questions (cursor position reports,
// device attributes) and its other reports (focus, the marks around a
// paste), whatever pieces they come in and however long they are. xterm's device attributes run to
// 35 bytes; a sequence is followed to its final byte, keeping only its first values, so no reply is
// too long to be known.
//
// Everything here is async-signal-safe: the reader runs inside the signal
// handlers that give the terminal back.
#include "tty.h"

#include <algorithm>

namespace {

// A control sequence longer than this is no key and no reply: it is passed
// over as it stands, and what follows is read afresh.
const size_t longest_sequence = 256;

bool is_final(unsigned char c)
{
    return c >= 0x40 && c <= 0x7E;
}

} // namespace

void Tokenizer::start(State state, char c)
{
    state_ = state;
    size_ = length_ = 0;
    append(c);
}

void Tokenizer::append(char c)
{
    if (size_ < sizeof bytes_)
        bytes_[size_++] = c;
    length_++;
}

void Tokenizer::begin_sequence()
{
    count_ = 0;
    values_[0] = values_[1] = values_[2] = 0;
    empty_value_ = true;
    marker_ = 0;
    odd_ = false;
}

// The sequence so far, as a key of its own, and the parser back at rest.
Token Tokenizer::as_key(Key key)
{
    Token token;
    token.kind = Token::Kind::key;
    token.key = key;
    token.size = size_;
    for (size_t i = 0; i < size_; i++)
        token.bytes[i] = bytes_[i];
    state_ = State::ground;
    size_ = length_ = 0;
    return token;
}

Token Tokenizer::finish(char final)
{
    Token token = as_key(Key::other);
    const bool two = count_ == 1 && !empty_value_ && !odd_, three = count_ == 2 && !odd_;
    if (marker_ == '?' && final == 'c') {
        token.kind = Token::Kind::attributes;
    } else if (marker_ == 0 && final == 'R' && two && values_[0] > 0) {
        token.kind = Token::Kind::cursor_report;
        token.row = values_[0];
        token.column = values_[1];
    } else if (marker_ == '<' && (final == 'M' || final == 'm') && three && !empty_value_) {
        token.kind = Token::Kind::mouse;
        token.button = values_[0];
        token.column = values_[1];
        token.row = values_[2];
        token.release = final == 'm';
    } else if (marker_ == 0 && !odd_ &&
               ((token.size == 3 && (final == 'I' || final == 'O')) ||
                (final == '~' && count_ == 0 && (values_[0] == 200 || values_[0] == 201)))) {
        token.kind = Token::Kind::report;
    }
    return token;
}

Tokenizer::Fed Tokenizer::feed(char c, Token *token)
{
    const unsigned char b = static_cast<unsigned char>(c);
    switch (state_) {
    case State::ground:
        if (c == '\x1b') {
            start(State::escape, c);
            return Fed::nothing;
        }
        size_ = length_ = 0;
        append(c);
        *token = as_key(c == '\r' || c == '\n' ? Key::enter : c == ' ' ? Key::space : Key::other);
        return Fed::token;

    case State::escape:
        if (c == '[') {
            append(c);
            state_ = State::csi;
            begin_sequence();
            return Fed::nothing;
        }
        if (c == 'O') {
            append(c);
            state_ = State::ss3;
            return Fed::nothing;
        }
        if (c == '\x1b' || c == '\r' || c == '\n' || c == ' ') {
            // Esc, then a key of its own (a terminal may hold a lone Esc
            // back until the next key comes).
            *token = as_key(Key::escape);
            return Fed::token_and_again;
        }
        append(c); // Alt and a key
        *token = as_key(Key::other);
        return Fed::token;

    case State::ss3:
        if (!is_final(b)) {
            *token = as_key(Key::other); // cut short: the byte is a key of its own
            return Fed::token_and_again;
        }
        append(c);
        *token = as_key(c == 'M' ? Key::enter : Key::other); // "\eOM": keypad Enter
        return Fed::token;

    case State::x10:
        append(c);
        if (length_ < 6)
            return Fed::nothing;
        *token = as_key(Key::other);
        {
            // X10 reports a release as button 3, whichever button it was.
            int button = static_cast<unsigned char>(token->bytes[3]) - 32;
            token->kind = Token::Kind::mouse;
            token->release = button == 3;
            token->button = token->release ? 0 : button;
            token->column = static_cast<unsigned char>(token->bytes[4]) - 32;
            token->row = static_cast<unsigned char>(token->bytes[5]) - 32;
        }
        return Fed::token;

    case State::csi:
        break;
    }

    // A control sequence: "\e[", parameters, intermediates, a final byte.
    const bool first = length_ == 2;
    if (first && c == 'M') {
        append(c);
        state_ = State::x10;
        return Fed::nothing;
    }
    if (b < 0x20 || b > 0x7E || length_ >= longest_sequence) {
        *token = as_key(Key::other); // cut short: the byte is read afresh
        return Fed::token_and_again;
    }
    append(c);
    if (is_final(b)) {
        *token = finish(c);
        return Fed::token;
    }
    if (c >= '0' && c <= '9') {
        if (count_ < 3)
            values_[count_] = std::min(values_[count_] * 10 + (c - '0'), 100000);
        empty_value_ = false;
    } else if (c == ';') {
        if (empty_value_)
            odd_ = true; // "\e[;5R" is no report
        count_++;
        empty_value_ = true;
    } else if (first && (c == '<' || c == '=' || c == '>' || c == '?')) {
        marker_ = c;
    } else {
        odd_ = true; // sub-parameters, intermediates: no sequence we read
    }
    return Fed::nothing;
}

bool Tokenizer::flush(Token *token)
{
    if (state_ == State::ground)
        return false;
    *token = as_key(length_ == 1 ? Key::escape : Key::other);
    return true;
}

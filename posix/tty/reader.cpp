// The one reader of the terminal. Every byte of its input is read here, one
// at a time, whoever reads (the box, the console's turn, a signal handler),
// through one tokenizer: a reply begun in one place ends in another, and
// nothing is read past what is needed, so that what follows is left for the
// next reader of the terminal.
//
// What the terminal owes is one list, kept here: the replies still
// expected, in order, and the time they are waited for. A reply pays what
// is owed and is never a key: a cursor position report counts only as the
// answer to a question asked on its row (the keys that look like one, F3
// with modifiers, always say row 1, where no question is asked). Anything
// else is a key or a click: for the box that is up, or kept, to be given
// back to the terminal's input once the terminal is given back.
//
// Everything here is async-signal-safe. Outside the handlers, it is
// called with every signal blocked (AllBlocked), so that a handler never
// finds it half changed.
#include "internal.h"
#include "tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

namespace {

// How long replies are waited for after the questions went out, at most:
// a local terminal answers within a millisecond, one across a network
// within its round trip, which a slow link (a satellite, a mobile network
// under load) takes to a second; the half second more is that link's own
// hiccups.
const int reply_wait_ms = 1500;

Tokenizer tokenizer;
// Tokens that a byte ended and no reader has taken yet (a byte can end a
// sequence cut short and be a key of its own).
Token ready[2];
int ready_count = 0;

// What is owed, in order.
struct Expected {
    bool cursor; // a cursor position report; else device attributes
    int row;     // where the question was asked, counted from 1
    int tag;
};
Expected owed[8];
std::atomic<int> owed_count{0};
std::atomic<long long> owed_until{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<long long>::is_always_lock_free);

// Answers that came (or did not, column 0), until the box takes them.
Answer answers[8];
int answer_count = 0;

// Keys read that no box took, in order, for the terminal's input.
char kept[4096];
size_t kept_size = 0;

void drop_owed(int n)
{
    int count = owed_count;
    for (int i = n; i < count; i++)
        owed[i - n] = owed[i];
    owed_count = count - n;
}

// A key no box is to take: kept, in order, for the terminal's input.
void keep_token(const Token &token)
{
    size_t n = std::min(static_cast<size_t>(token.size), sizeof kept - kept_size);
    for (size_t i = 0; i < n; i++)
        kept[kept_size++] = token.bytes[i];
}

void answered(int tag, int column)
{
    if (answer_count < static_cast<int>(std::size(answers)))
        answers[answer_count++] = {tag, column};
}

// Whether a token is a reply: what it pays of what is owed.
bool pays(const Token &token)
{
    if (token.kind == Token::Kind::attributes) {
        // Answered last: a report still expected before it is not coming.
        int count = owed_count, i = 0;
        for (; i < count && owed[i].cursor; i++)
            answered(owed[i].tag, 0);
        drop_owed(i < count ? i + 1 : i);
        return true; // late, or unasked for: no key either
    }
    if (token.kind == Token::Kind::cursor_report && owed_count > 0 && owed[0].cursor &&
        owed[0].row == token.row) {
        answered(owed[0].tag, token.column);
        drop_owed(1);
        return true;
    }
    return false;
}

// Once their time has passed, what is still owed is not coming.
void expire()
{
    if (owed_count == 0 || monotonic_ms() < owed_until)
        return;
    for (int i = 0; i < owed_count; i++)
        if (owed[i].cursor)
            answered(owed[i].tag, 0);
    owed_count = 0;
}

} // namespace

ReadStatus read_token(int fd, Token *token)
{
    if (ready_count == 0) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return ReadStatus::nothing;
        if (n <= 0)
            return ReadStatus::gone;
        for (;;) {
            Token made;
            Tokenizer::Fed fed = tokenizer.feed(c, &made);
            if (fed != Tokenizer::Fed::nothing && !pays(made))
                ready[ready_count++] = made;
            if (fed != Tokenizer::Fed::token_and_again)
                break;
        }
        if (ready_count == 0)
            return ReadStatus::read;
    }
    *token = ready[0];
    ready[0] = ready[1];
    ready_count--;
    return ReadStatus::token;
}

bool token_ready()
{
    return ready_count > 0;
}

bool lone_escape()
{
    return tokenizer.lone_escape();
}

bool end_sequence(Token *token)
{
    return tokenizer.flush(token);
}

void owe(int row, const int *tags, int count)
{
    int n = owed_count;
    if (n + count + 1 > static_cast<int>(std::size(owed)))
        return;
    for (int i = 0; i < count; i++)
        owed[n++] = {true, row + 1, tags[i]};
    owed[n++] = {false, 0, 0};
    owed_until = monotonic_ms() + reply_wait_ms;
    owed_count = n;
}

void questions_sent()
{
    if (owed_count > 0)
        owed_until = monotonic_ms() + reply_wait_ms;
}

bool replies_owed()
{
    return owed_count > 0 && monotonic_ms() < owed_until;
}

long long replies_owed_until()
{
    return owed_until;
}

int take_answers(Answer *out, int room)
{
    expire();
    int n = std::min(answer_count, room);
    for (int i = 0; i < n; i++)
        out[i] = answers[i];
    for (int i = n; i < answer_count; i++)
        answers[i - n] = answers[i];
    answer_count -= n;
    return n;
}

void read_owed_replies(int fd, long long until, const sigset_t *waiting)
{
    // Once their time is over, what has come already is still read (a busy
    // machine may look late at a reply that came in time, or at the rest of
    // one begun), but nothing more is waited for.
    while (owed_count > 0) {
        Token token;
        ReadStatus status = read_token(fd, &token);
        if (status == ReadStatus::token) {
            keep_token(token);
            continue;
        }
        if (status == ReadStatus::read)
            continue;
        if (status == ReadStatus::gone)
            break;
        int left = replies_owed() ? time_left(std::min(until, owed_until.load())) : 0;
        pollfd input = {fd, POLLIN, 0};
        timespec timeout = {left / 1000, (left % 1000) * 1000000L};
        int ready_now = ppoll(&input, 1, &timeout, waiting);
        if (ready_now < 0 && errno == EINTR)
            continue; // a handler may have read them meanwhile
        if (ready_now <= 0)
            break;
    }
    expire();
}

void keep_unread_keys()
{
    Token token;
    while (ready_count > 0) {
        keep_token(ready[0]);
        ready[0] = ready[1];
        ready_count--;
    }
    // A sequence under way is the rest of a reply while one is owed.
    if (owed_count == 0 && tokenizer.flush(&token))
        keep_token(token);
}

void keep_waiting_keys(int fd)
{
    keep_unread_keys();
    for (int queued = 0; ioctl(fd, FIONREAD, &queued) == 0 && queued > 0;) {
        Token token;
        ReadStatus status = read_token(fd, &token);
        if (status == ReadStatus::token)
            keep_token(token);
        else if (status != ReadStatus::read)
            break;
    }
    keep_unread_keys();
}

bool keys_can_be_given_back()
{
    // Linux refuses it, since 6.2, where dev.tty.legacy_tiocsti is off,
    // but to a process with CAP_SYS_ADMIN; OpenBSD has no TIOCSTI.
    static const bool allowed = [] {
#ifdef TIOCSTI
        char text[256] = {};
        int fd = open("/proc/sys/dev/tty/legacy_tiocsti", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true; // a system that has no such switch
        ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n <= 0 || text[0] != '0')
            return true;
        std::string status(4096, '\0');
        fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        n = fd < 0 ? 0 : read(fd, status.data(), status.size() - 1);
        if (fd >= 0)
            close(fd);
        status.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
        size_t at = status.find("CapEff:");
        return at != std::string::npos &&
               (strtoull(status.c_str() + at + 7, nullptr, 16) >> 21 & 1) != 0; // CAP_SYS_ADMIN
#else
        return false;
#endif
    }();
    return allowed;
}

void give_back_keys(int fd)
{
    keep_unread_keys();
    if (kept_size == 0)
        return;
    // Typed, as far as the terminal's next reader can tell, and in the
    // order they were: what waits to be read, typed after them, is read
    // first and given back after them. Where the system lets no program do
    // so, they are lost, as a Ctrl+C that flushes would lose them, and
    // nothing more is read.
    // (TIOCSTI comes from the system's headers, which cppcheck is not shown.)
    // cppcheck-suppress knownConditionTrueFalse
    if (keys_can_be_given_back()) {
        keep_waiting_keys(fd);
#ifdef TIOCSTI
        for (size_t i = 0; i < kept_size; i++)
            if (ioctl(fd, TIOCSTI, &kept[i]) != 0)
                break;
#endif
    }
    kept_size = 0;
}

// The one reader of the terminal. Every byte of its input is read here, one
// at a time, whoever reads (the box, the console's turn, a signal handler),
// through one tokenizer: a reply begun in one place ends in another, and
// nothing is read past what is needed, so that what follows is left for the
// next reader of the terminal.
//
// What the terminal owes is one list, kept here: the replies still
// expected, in order, and the time they are waited for. A reply pays what
// is owed and is never a key, whenever it comes. A cursor position report
// says where the cursor is, on any row but the first: the keys that look
// like one, F3 with Shift, Alt, Ctrl or Meta ("\e[1;2R" to "\e[1;16R"), say
// row 1, where no question is asked. Anything else is a key, a click or
// another of the terminal's reports: for the box that is up; the keys
// among them kept otherwise, to be given back to the terminal's input once
// the terminal is given back. Nothing the terminal itself sent goes back.
//
// Everything here is async-signal-safe. Outside the handlers, it is
// called with every signal blocked (AllBlocked), so that a handler never
// finds it half changed.
#include "internal.h"
#include "tty.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>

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
// Bytes read so far, and when an Esc alone so far was read (-1: none).
unsigned long long bytes_read = 0;
long long escape_read_at = -1;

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
// A device attributes request has been answered.
std::atomic<bool> attributes_answered{false};

// Answers that came (or did not, column 0), until the box takes them.
Answer answers[8];
int answer_count = 0;

// Keys read that no box took, in order, for the terminal's input: as many
// as that input takes (Linux's holds 4095 bytes, and drops the rest of
// what is put in it, saying nothing). The rest is dropped here instead.
char kept[4095];
size_t kept_size = 0;

void drop_owed(int n)
{
    int count = owed_count;
    for (int i = n; i < count; i++)
        owed[i - n] = owed[i];
    owed_count = count - n;
}

// Whether a token is a key, which the user typed: F3 with modifiers
// among the cursor position reports.
bool is_key(const Token &token)
{
    return token.kind == Token::Kind::key ||
           (token.kind == Token::Kind::cursor_report && token.row == 1 && token.column >= 2 &&
            token.column <= 16);
}

// A key no box is to take: kept, in order, for the terminal's input; the
// terminal's own reports and clicks are not.
void keep_token(const Token &token)
{
    if (!is_key(token))
        return;
    size_t n = std::min(static_cast<size_t>(token.size), sizeof kept - kept_size);
    for (size_t i = 0; i < n; i++)
        kept[kept_size++] = token.bytes[i];
}

void answered(int tag, int column)
{
    if (answer_count < static_cast<int>(std::size(answers)))
        answers[answer_count++] = {tag, column};
}

// Whether a token is a reply, owed or not: what it pays of what is owed.
bool pays(const Token &token)
{
    const int count = owed_count;
    if (token.kind == Token::Kind::attributes) {
        // Answered last: once the reports owed before it are in. One that
        // comes before them is no answer to it (typed, or pasted); and one
        // that nobody asked for is no key either.
        if (count > 0 && !owed[0].cursor) {
            drop_owed(1);
            attributes_answered = true;
        }
        return true;
    }
    if (token.kind != Token::Kind::cursor_report || is_key(token))
        return false;
    // A report pays the first owed, in order; from another row than the
    // question's (the terminal shrunk meanwhile, or answered twice), it
    // says nothing of where the cursor went.
    if (count > 0 && owed[0].cursor) {
        answered(owed[0].tag, owed[0].row == token.row ? token.column : 0);
        drop_owed(1);
    }
    return true;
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

// How many bytes wait to be read on fd.
int waiting_bytes(int fd)
{
    int queued = 0;
    return ioctl(fd, FIONREAD, &queued) == 0 ? queued : 0;
}

// The tokens no reader has taken, kept where they are keys.
void keep_ready_tokens()
{
    for (int i = 0; i < ready_count; i++)
        keep_token(ready[i]);
    ready_count = 0;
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
        bytes_read++;
        for (;;) {
            Token made;
            Tokenizer::Fed fed = tokenizer.feed(c, &made);
            if (fed != Tokenizer::Fed::nothing && !pays(made))
                ready[ready_count++] = made;
            if (fed != Tokenizer::Fed::token_and_again)
                break;
        }
        if (!tokenizer.lone_escape())
            escape_read_at = -1;
        else if (escape_read_at < 0)
            escape_read_at = monotonic_ms();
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

long long lone_escape_since()
{
    return escape_read_at;
}

bool end_sequence(Token *token)
{
    escape_read_at = -1;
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

bool terminal_answers()
{
    return attributes_answered;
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
    // Once their time is over, what had come by then is still read (a busy
    // machine may look late at a reply that came in time, or at the rest of
    // one begun), but nothing more, whatever keeps coming.
    unsigned long long last = ULLONG_MAX; // the last byte to read, once the time is over
    while (owed_count > 0) {
        keep_ready_tokens();
        if (last == ULLONG_MAX && (!replies_owed() || monotonic_ms() >= until))
            last = bytes_read + static_cast<unsigned>(waiting_bytes(fd));
        if (bytes_read >= last)
            break;
        Token token;
        ReadStatus status = read_token(fd, &token);
        if (status == ReadStatus::token)
            keep_token(token);
        if (status == ReadStatus::token || status == ReadStatus::read)
            continue;
        if (status == ReadStatus::gone || last != ULLONG_MAX)
            break;
        int left = time_left(std::min(until, owed_until.load()));
        pollfd input = {fd, POLLIN, 0};
        timespec timeout = {left / 1000, (left % 1000) * 1000000L};
        ppoll(&input, 1, &timeout, waiting); // a handler may read them meanwhile
    }
    expire();
}

void keep_unread_keys()
{
    keep_ready_tokens();
    // A sequence under way is the rest of a reply while one is owed.
    Token token;
    if (owed_count == 0 && end_sequence(&token))
        keep_token(token);
}

void keep_waiting_keys(int fd)
{
    keep_unread_keys();
    // What waits now: keys typed after it, without pause, are not read.
    for (unsigned long long last = bytes_read + static_cast<unsigned>(waiting_bytes(fd));
         bytes_read < last;) {
        Token token;
        ReadStatus status = read_token(fd, &token);
        if (status == ReadStatus::token)
            keep_token(token);
        else if (status != ReadStatus::read)
            break;
    }
    keep_unread_keys();
}

void drop_keys()
{
    ready_count = 0;
    kept_size = 0;
    Token token;
    if (owed_count == 0)
        end_sequence(&token);
}

void give_back_keys(int fd)
{
    keep_unread_keys();
    if (kept_size == 0)
        return;
#ifdef TIOCSTI
    // Typed, as far as the terminal's next reader can tell, and in the
    // order they were: what waits to be read, typed after them, is read
    // first and given back after them. Where the system lets no program do
    // so (Linux since 6.2 with dev.tty.legacy_tiocsti off, to a process
    // without CAP_SYS_ADMIN in the first user namespace; OpenBSD), they are
    // lost, as a Ctrl+C that flushes would lose them, and nothing waiting is
    // read: the system is asked first with no key to give, which it refuses
    // as it would a key (EIO, EPERM) where it allows none, and finds no key
    // at (EFAULT) where it would take one.
    const int saved_errno = errno;
    if (ioctl(fd, TIOCSTI, nullptr) != 0 && errno == EFAULT) {
        keep_waiting_keys(fd);
        for (size_t i = 0; i < kept_size; i++)
            if (ioctl(fd, TIOCSTI, &kept[i]) != 0)
                break;
    }
    errno = saved_errno;
#endif
    kept_size = 0;
}

// The conversation with the terminal: what the box asks it, what it still
// owes, and its replies, read in one place wherever they come.
//
// The locale says what a terminal ought to do, not what it does: a
// container's shell often has no locale under a UTF-8 terminal, xterm in the
// C locale reads Latin-1, and terminals differ in how wide they draw the
// characters East Asian fonts made wide (xterm -cjk_width, mlterm, GNU
// screen in an East Asian locale). So, as text editors do, the box writes a
// character in doubt and asks where the cursor went (ECMA-48 DSR 6, answered
// with a cursor position report): first "ç", one column in UTF-8 and two in
// a terminal of one byte a character (its width is in no doubt, unlike
// "é"'s, and neither of its bytes is a control there); then "─", whose width
// is the one in doubt, once the terminal is known to read UTF-8 (two of its
// bytes would be C1 controls to a terminal that does not). The box is drawn
// at once from what is known, and drawn again only where an answer says
// otherwise.
//
// A reply can come late, over a slow link most of a second after the
// question. Every batch of questions is followed by the primary device
// attributes request, which every answering terminal answers, in order,
// after the others: once its reply is in, nothing more is owed, and no timer
// has to guess. A terminal that never answers is waited for one second from
// the last question, no more. Until nothing is owed, the terminal is kept
// from echoing, and the replies are read wherever the program is: in the box
// loop, in the console calls after a dismissal, and in the handlers that
// give the terminal back when the process is ended or stopped.
#include "box.h"
#include "codepage_table.h"
#include "internal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>

namespace {

// How long replies are waited for after a question, at most: a local
// terminal answers within a millisecond, one across a network within its
// round trip.
const int reply_wait_ms = 1000;

// Locales whose terminals are likely to draw characters of ambiguous width
// two columns wide: those of the East Asian code pages.
bool east_asian(const char *locale)
{
    unsigned codepage = codepage_for_locale(locale);
    return codepage == 932 || codepage == 936 || codepage == 949 || codepage == 950;
}

// What the terminal owes: replies to device attributes requests still to
// come, and until when they are waited for (on monotonic_ms()'s clock).
// Lock-free: the signal handlers read them.
std::atomic<int> attributes_owed{0};
std::atomic<long long> owed_until{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<long long>::is_always_lock_free);

// Replies read where the box could not take them (a handler, the console
// calls): the columns of the cursor position reports, kept for the box; and
// the start of a reply read so far. Touched only with every signal blocked
// (AllBlocked, or in a handler).
int heard[4];
std::atomic<int> heard_count{0};
char partial[32];
size_t partial_size = 0;

void owe()
{
    owed_until = monotonic_ms() + reply_wait_ms;
    attributes_owed++;
}

// Takes a reply parsed from what was read: what it pays of what is owed.
void received(Reply reply, int column)
{
    reply_read(reply);
    int n = heard_count;
    if (reply == Reply::cursor && n < static_cast<int>(std::size(heard))) {
        heard[n] = column;
        heard_count = n + 1;
    }
}

} // namespace

Reply read_reply(std::string_view in, size_t *used, int *column)
{
    *used = 1;
    if (in.empty() || in[0] != '\x1b')
        return Reply::none;
    if (in.size() == 1)
        return Reply::incomplete;
    if (in[1] != '[')
        return Reply::none;
    // "\e[row;columnR" or "\e[?attributes;...c": digits and semicolons, a
    // question mark first in the second.
    bool attributes = in.size() > 2 && in[2] == '?';
    int values[2] = {0, 0}, n = 0;
    for (size_t i = attributes ? 3 : 2; i < in.size(); i++) {
        char c = in[i];
        if (c >= '0' && c <= '9') {
            if (n < 2)
                values[n] = std::min(values[n] * 10 + (c - '0'), 100000);
            continue;
        }
        if (c == ';') {
            // Each value is there: "\e[;5R" is none.
            if (i == 2 || in[i - 1] == ';')
                return Reply::none;
            n++;
            continue;
        }
        if (attributes && c == 'c') {
            *used = i + 1;
            return Reply::attributes;
        }
        if (!attributes && c == 'R' && n == 1 && in[i - 1] != ';') {
            *used = i + 1;
            *column = values[1];
            return Reply::cursor;
        }
        return Reply::none;
    }
    return in.size() < sizeof partial ? Reply::incomplete : Reply::none;
}

void questions_sent()
{
    // Waited for from when they are out, not from when they were put
    // together: a slow write takes nothing from the reply's time.
    if (attributes_owed > 0)
        owed_until = monotonic_ms() + reply_wait_ms;
}

bool replies_owed()
{
    return attributes_owed > 0 && monotonic_ms() < owed_until;
}

long long replies_owed_until()
{
    return owed_until;
}

void reply_read(Reply reply)
{
    if (reply == Reply::attributes && attributes_owed > 0)
        attributes_owed--;
}

void read_owed_replies(int fd, long long until, const sigset_t *waiting)
{
    // A byte at a time, so that nothing after the last reply is taken: it
    // is for whoever reads next. Once the wait is over, what has come is
    // still read (a busy machine may look late at a reply that came in
    // time, or at the rest of one begun), but nothing more is waited for.
    while (attributes_owed > 0) {
        int left =
            replies_owed() ? time_left(std::min(until, static_cast<long long>(owed_until))) : 0;
        pollfd input = {fd, POLLIN, 0};
        timespec timeout = {left / 1000, (left % 1000) * 1000000L};
        int ready = ppoll(&input, 1, &timeout, waiting);
        if (ready < 0 && errno == EINTR)
            continue; // a handler may have read them meanwhile
        if (ready <= 0)
            return;
        ssize_t n = read(fd, partial + partial_size, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue; // interrupted, or nothing after all
        if (n <= 0)
            return; // the terminal is gone
        partial_size++;
        for (;;) {
            size_t used;
            int column = 0;
            Reply reply = read_reply(std::string_view(partial, partial_size), &used, &column);
            if (reply == Reply::incomplete)
                break;
            received(reply, column);
            // Whatever is no reply is not the box's: it was read while
            // the box was not there.
            for (size_t i = used; i < partial_size; i++)
                partial[i - used] = partial[i];
            partial_size -= used;
            if (partial_size == 0)
                break;
        }
    }
}

void keep_partial_reply(std::string_view start)
{
    AllBlocked all;
    partial_size = 0;
    if (start.size() < sizeof partial && !start.empty() && start[0] == '\x1b') {
        for (char c : start)
            partial[partial_size++] = c;
    }
}

std::vector<int> take_heard_replies()
{
    AllBlocked all;
    std::vector<int> columns(heard, heard + heard_count);
    heard_count = 0;
    return columns;
}

Measurement::Measurement(const char *locale)
    : locale_charset_(charset_for_locale(locale)), east_asian_(east_asian(locale))
{
}

TextRules Measurement::rules() const
{
    if (utf8_ == 1) {
        bool wide = wide_ < 0 ? east_asian_ : wide_ == 1;
        return {"UTF-8", !wide, wide};
    }
    if (utf8_ == 0) {
        // A terminal of one or two bytes a character: the locale's character
        // set where it names one, and Latin-1, xterm's own, where it does not.
        bool named = !locale_charset_.empty() && locale_charset_ != "UTF-8";
        return {named ? locale_charset_ : "ISO-8859-1", false, east_asian_};
    }
    // A locale that names no character set says nothing until the terminal
    // has had its chance to answer.
    if (locale_charset_.empty() && !silent_)
        return {"ASCII", false, false};
    return locales_rules();
}

TextRules Measurement::locales_rules() const
{
    if (locale_charset_.empty() || locale_charset_ == "UTF-8")
        return {"UTF-8", !east_asian_, east_asian_}; // UTF-8, as terminals now are
    return {locale_charset_, false, east_asian_};
}

bool Measurement::to_ask() const
{
    return !silent_ && pending_ == 0 &&
           (utf8_ < 0 ? !asked_encoding_ : utf8_ == 1 && wide_ < 0 && !asked_width_);
}

std::string Measurement::question(int row, int column, int room)
{
    // "ç" and "─" take up to three columns.
    if (!to_ask() || room < 3)
        return "";
    const std::string where = cursor_to(row, column), report = "\x1b[6n";
    std::string out;
    base_ = column + 1;
    if (!asked_encoding_) {
        asked_encoding_ = true;
        questions_[pending_++] = Question::encoding;
        out += where + "\xC3\xA7" + report;
    }
    // "─" goes out in UTF-8 only where the box does too.
    if (utf8_ == 1 || rules().charset == "UTF-8") {
        asked_width_ = true;
        questions_[pending_++] = Question::width;
        out += where + "\xE2\x94\x80" + report;
    }
    owe();
    return out + "\x1b[c"; // the last reply to come
}

bool Measurement::awaiting() const
{
    return pending_ > 0;
}

void Measurement::answer(int column)
{
    // Each character took a column or two (or more, on a terminal that
    // shows bytes it cannot read as codes).
    int advance = column - base_;
    if (pending_ == 0 || advance < 1 || advance > 4)
        return;
    Question asked = questions_[0];
    questions_[0] = questions_[1];
    pending_--;
    if (asked == Question::encoding) {
        utf8_ = advance == 1;
        // "─" asked with it was read as what the terminal reads.
        if (utf8_ == 0 && pending_ > 0)
            pending_ = 0;
    } else {
        wide_ = advance > 1;
    }
}

void Measurement::give_up()
{
    // What was not answered stays unknown; where nothing was, the locale
    // decides, and nothing is asked again.
    pending_ = 0;
    if (utf8_ < 0 || (utf8_ == 1 && wide_ < 0))
        silent_ = true;
}

Measurement &measurement()
{
    static Measurement run(locale_name());
    return run;
}

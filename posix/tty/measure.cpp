// What the terminal does with text, asked of the terminal itself.
//
// The locale says what a terminal ought to do, not what it does: a
// container's shell often has no locale under a UTF-8 terminal, xterm in the
// C locale reads Latin-1, and terminals differ in how wide they draw the
// characters East Asian fonts made wide (xterm -cjk_width, mlterm, GNU
// screen in an East Asian locale). So, as text editors do, the box writes a
// character in doubt and asks where the cursor went (ECMA-48 DSR 6, answered
// with a cursor position report): first "ç", one column in UTF-8 and two in
// a terminal of one byte a character (its width is in no doubt, unlike
// "é"'s); then "─", whose width is the one in doubt. The question goes out
// with the first box; the box is drawn at once from what is known, and
// drawn again only where an answer says otherwise.
#include "box.h"
#include "codepage_table.h"
#include "internal.h"

#include <string>

namespace {

// How long answers are waited for: a local terminal answers within a
// millisecond, one across a network within its round trip.
const int answer_wait_ms = 250;

// Locales whose terminals are likely to draw characters of ambiguous width
// two columns wide: those of the East Asian code pages.
bool east_asian(const char *locale)
{
    unsigned codepage = codepage_for_locale(locale);
    return codepage == 932 || codepage == 936 || codepage == 949 || codepage == 950;
}

std::string cursor_to(int row, int column)
{
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

} // namespace

Measurement::Measurement(const char *locale)
    : locale_charset_(charset_for_locale(locale)), east_asian_(east_asian(locale))
{
}

TextRules Measurement::rules() const
{
    if (state_ == State::answered) {
        if (utf8_)
            return {"UTF-8", !wide_, wide_};
        // A terminal of one or two bytes a character: the locale's character
        // set where it names one, and Latin-1, xterm's own, where it does not.
        bool named = !locale_charset_.empty() && locale_charset_ != "UTF-8";
        return {named ? locale_charset_ : "ISO-8859-1", false, east_asian_};
    }
    // A locale that names no character set says nothing until the terminal
    // has had its chance to answer.
    if (locale_charset_.empty() && state_ != State::silent)
        return {"ASCII", false, false};
    return locales_rules();
}

TextRules Measurement::locales_rules() const
{
    if (locale_charset_.empty() || locale_charset_ == "UTF-8")
        return {"UTF-8", !east_asian_, east_asian_}; // UTF-8, as terminals now are
    return {locale_charset_, false, east_asian_};
}

std::string Measurement::question(int row, int column, int room)
{
    // "ç" and "─" take up to three columns.
    if (state_ != State::unasked || room < 3)
        return "";
    state_ = State::awaiting;
    base_ = column + 1;
    deadline_ = monotonic_ms() + answer_wait_ms;
    const std::string where = cursor_to(row, column), report = "\x1b[6n";
    return where + "\xC3\xA7" + report + where + "\xE2\x94\x80" + report;
}

bool Measurement::awaiting() const
{
    return state_ == State::awaiting;
}

int Measurement::answers_left() const
{
    return awaiting() ? 2 - answers_ : 0;
}

int Measurement::time_left() const
{
    long long left = deadline_ - monotonic_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

void Measurement::answer(int column)
{
    // Each character took a column or two (or more, on a terminal that
    // shows bytes it cannot read as codes).
    int advance = column - base_;
    if (state_ != State::awaiting || advance < 1 || advance > 4)
        return;
    if (answers_++ == 0) {
        utf8_ = advance == 1;
    } else {
        wide_ = advance > 1;
        state_ = State::answered;
    }
}

void Measurement::give_up()
{
    // Whether it reads UTF-8 may have been answered already.
    if (state_ == State::awaiting)
        state_ = answers_ > 0 ? State::answered : State::silent;
}

Measurement &measurement()
{
    static Measurement run(locale_name());
    return run;
}

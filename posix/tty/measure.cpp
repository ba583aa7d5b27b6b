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
// "é"'s, and neither of its bytes is a control there); then "─", whose width
// is the one in doubt, once the terminal is known to read UTF-8 (two of its
// bytes would be C1 controls to a terminal that does not). The box is drawn
// at once from what is known, and drawn again only where an answer says
// otherwise.
//
// Every batch of questions ends with the primary device attributes request,
// which every answering terminal answers, in order, after the others: once
// its reply is in, nothing more is owed (reader.cpp keeps what is owed).
// The question is asked on a row other than the first: the keys that send
// what looks like a cursor position report (F3 with Shift, Alt or Ctrl,
// "\e[1;2R") all say row 1. (The DEC form of the question, "\e[?6n", whose
// answer no key sends, is not answered by GNU screen, tmux before 3.4, the
// Linux console or mosh.)
#include "codepage_table.h"
#include "internal.h"
#include "tty.h"

namespace {

// Locales whose terminals are likely to draw characters of ambiguous width
// two columns wide: those of the East Asian code pages.
bool east_asian(const char *locale)
{
    unsigned codepage = codepage_for_locale(locale);
    return codepage == 932 || codepage == 936 || codepage == 949 || codepage == 950;
}

} // namespace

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
    return !silent_ && !awaiting() &&
           (utf8_ < 0 ? !asked_[encoding] : utf8_ == 1 && wide_ < 0 && !asked_[width]);
}

Questions Measurement::question(int row, int column, int room)
{
    Questions out;
    // "ç" and "─" take up to three columns; row 0 is where keys answer.
    if (!to_ask() || room < 3 || row < 1)
        return out;
    const std::string where = cursor_to(row, column), report = "\x1b[6n";
    base_ = column + 1;
    if (!asked_[encoding]) {
        asked_[encoding] = true;
        out.tags[out.count++] = encoding;
        out.bytes += where + "\xC3\xA7" + report;
    }
    // "─" goes out in UTF-8 only where the box does too.
    if (utf8_ == 1 || rules().charset == "UTF-8") {
        asked_[width] = true;
        out.tags[out.count++] = width;
        out.bytes += where + "\xE2\x94\x80" + report;
    }
    out.bytes += "\x1b[c"; // the last reply to come
    return out;
}

bool Measurement::awaiting() const
{
    return (asked_[encoding] && !answered_[encoding]) || (asked_[width] && !answered_[width]);
}

void Measurement::answer(int question, int column)
{
    if (question != encoding && question != width)
        return;
    answered_[question] = true;
    // Each character took a column or two (or more, on a terminal that
    // shows bytes it cannot read as codes); anything else says nothing.
    int advance = column - base_;
    if (column == 0 || advance < 1 || advance > 4) {
        silent_ = true; // what was not answered, the locale decides
    } else if (question == encoding) {
        utf8_ = advance == 1;
    } else if (utf8_ != 0) {
        // (Asked with "ç", "─" was read as what a terminal that does not
        // read UTF-8 reads: it says nothing of widths.)
        wide_ = advance > 1;
    }
}

Measurement &measurement()
{
    static Measurement run(locale_name());
    return run;
}

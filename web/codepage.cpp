// The page's ANSI code page, and the language its text is marked with: the
// language the page is asked for (merong.html?lang=ko) where it is one, or
// else the browser's first, both read by the table's grammar, as a locale
// on Linux is.
#include "codepage_table.h"

#include <emscripten.h>

// As they come, each cut off where it does not fit ("" then) (codepage.js).
extern "C" void asked_language(char *out, int size);
extern "C" void browser_language(char *out, int size);

// The language in use, as the page marks its text with it ("ko-KR"); ""
// where there is none.
extern "C" EMSCRIPTEN_KEEPALIVE const char *page_language()
{
    static char mark[128];
    char given[sizeof mark];
    asked_language(given, sizeof given);
    // A ?lang= that is no language is as if it were not there.
    if (parse_language_tag(given).language.empty())
        browser_language(given, sizeof given);
    canonical_language_tag(given, mark, sizeof mark);
    return mark;
}

extern "C" EMSCRIPTEN_KEEPALIVE unsigned ansi_codepage()
{
    return codepage_for_language_tag(page_language());
}

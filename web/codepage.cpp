// The page's ANSI code page, and the language its text is marked with: the
// language the page is asked for (merong.html?lang=ko, ?lang=ko_KR.UTF-8)
// where the table knows it, or else the browser's first, both read by the
// table's grammar, as a locale on Linux is.
#include "codepage_table.h"

#include <emscripten.h>

#include <string_view>

// As they come, in UTF-8, NUL and all: their length, or 0 where they do not
// fit in size bytes (codepage.js).
extern "C" int asked_language(char *out, int size);
extern "C" int browser_language(char *out, int size);

// The language in use, as the page marks its text with it ("ko-KR"); ""
// where there is none. Read once: it does not change while the page is
// open.
extern "C" EMSCRIPTEN_KEEPALIVE const char *page_language()
{
    static char mark[128];
    static bool read = false;
    if (read)
        return mark;
    read = true;
    char given[sizeof mark];
    std::string_view name(given, static_cast<size_t>(asked_language(given, sizeof given)));
    // A ?lang= that names no language the table knows is as if it were not
    // there.
    if (!language_known(parse_locale_name(name)))
        name = std::string_view(given, static_cast<size_t>(browser_language(given, sizeof given)));
    canonical_language_tag(name, mark, sizeof mark);
    return mark;
}

extern "C" EMSCRIPTEN_KEEPALIVE unsigned ansi_codepage()
{
    return codepage_for_locale(page_language());
}

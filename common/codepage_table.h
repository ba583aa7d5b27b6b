// The ANSI code page Windows gives each language: the one table every
// stand-in reads (a POSIX locale's language on Linux, the browser's in a
// page).
#ifndef MERONG_CODEPAGE_TABLE_H
#define MERONG_CODEPAGE_TABLE_H

#include <stddef.h>

#include <string_view>

// A language as the table reads it: lower-case letters ("sr"), and where
// they are known, its script as BCP 47 names it ("latn") and its territory
// ("rs"), in any case.
struct LanguageName {
    std::string_view language, script, territory;
};

// A locale named as POSIX names it ("ko_KR.UTF-8", "sr_RS@latin", "ko").
LanguageName parse_locale_name(std::string_view locale);
// A language tag as BCP 47 writes it ("ko-KR", "zh-Hant-TW", "SR-latn"):
// subtags of one to eight letters and digits, in any case, joined by
// hyphens or by underscores as POSIX spells them ("ko_KR"); blanks around
// it and separators after it left aside ("ko-", " ko "); a script before a
// territory, and what follows them (variants, extensions, private use)
// read past. Anything else is no tag: no language.
LanguageName parse_language_tag(std::string_view tag);

// The tag as BCP 47 writes it, in its canonical case and with hyphens
// ("ko_kr" is "ko-KR", "zh-hant-tw" "zh-Hant-TW"), into out (size bytes,
// NUL included; subtags that do not fit left off); empty where
// parse_language_tag finds no language in it.
void canonical_language_tag(std::string_view tag, char *out, size_t size);

// Whether a subtag is the one given in lower case ("Hant" is "hant").
bool subtag_is(std::string_view subtag, const char *lower_case);

// The ANSI code page Windows would use for the language, e.g. 949; 1252 for
// anything else. A script decides before a territory: zh-Hant-CN is 950.
unsigned codepage_for_language(const LanguageName &name);

unsigned codepage_for_locale(const char *locale);
// e.g. "ko-KR"
unsigned codepage_for_language_tag(const char *tag);

#endif

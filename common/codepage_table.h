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

// A locale, named as BCP 47 writes a language tag or as POSIX names a
// locale. A tag ("ko-KR", "zh-Hant-TW", "SR-latn"): subtags of one to eight
// letters and digits, in any case, joined by hyphens or by underscores as
// POSIX spells them ("ko_KR"); a script before a territory, and what
// follows them (variants, extensions, private use) read past. A POSIX name
// ("ko_KR.UTF-8", "ko.eucKR", "sr_RS@latin"): a language of two or three
// letters, a territory after an underscore, then a code set after a full
// stop and a modifier after an at sign, each of letters, digits, hyphens and
// underscores; a modifier that names a script gives it ("@latin" is Latn,
// "@cyrillic" Cyrl), the code set says nothing of the language. Either with
// blanks around it, and a tag with separators after it ("ko-", " ko "), left
// aside. Anything else names no language.
LanguageName parse_locale_name(std::string_view name);

// The locale as a BCP 47 tag in its canonical case, with hyphens ("ko_kr"
// and "ko_KR.UTF-8" are "ko-KR", "zh-hant-tw" "zh-Hant-TW", "sr_RS@latin"
// "sr-Latn-RS"), into out (size bytes, NUL included; subtags that do not
// fit left off); empty where parse_locale_name finds no language in it.
void canonical_language_tag(std::string_view name, char *out, size_t size);

// Whether a subtag is the one given in lower case ("Hant" is "hant").
bool subtag_is(std::string_view subtag, const char *lower_case);

// Whether the table knows the language: whether Windows has an ANSI code
// page for it (a language Windows writes in Unicode alone, such as Hindi,
// is not known).
bool language_known(const LanguageName &name);

// The ANSI code page Windows would use for the language, e.g. 949; 1252 for
// anything else. A script decides before a territory: zh-Hant-CN is 950.
unsigned codepage_for_language(const LanguageName &name);

// e.g. "ko_KR.UTF-8", "ko-KR"
unsigned codepage_for_locale(const char *locale);

#endif

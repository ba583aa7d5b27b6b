// The ANSI code page Windows gives each language, script and territory.
#include "codepage_table.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

struct Language {
    const char *language;
    const char *qualifier; // a script ("hant") or a territory ("tw"), or none
    unsigned codepage;
};

// A language with its script first, then with its territory, then alone.
const Language languages[] = {
    {"ko", nullptr, 949},
    {"ja", nullptr, 932},
    {"zh", "hans", 936},
    {"zh", "hant", 950},
    {"zh", "cn", 936},
    {"zh", "sg", 936},
    {"zh", "tw", 950},
    {"zh", "hk", 950},
    {"zh", "mo", 950},
    {"zh", nullptr, 936},
    {"th", nullptr, 874},
    // Central European
    {"cs", nullptr, 1250},
    {"hu", nullptr, 1250},
    {"pl", nullptr, 1250},
    {"ro", nullptr, 1250},
    {"sk", nullptr, 1250},
    {"sl", nullptr, 1250},
    {"hr", nullptr, 1250},
    {"bs", "cyrl", 1251},
    {"bs", nullptr, 1250},
    {"sq", nullptr, 1250},
    {"sr", "latn", 1250},
    // Cyrillic
    {"sr", nullptr, 1251},
    {"ru", nullptr, 1251},
    {"uk", nullptr, 1251},
    {"be", nullptr, 1251},
    {"bg", nullptr, 1251},
    {"mk", nullptr, 1251},
    {"kk", nullptr, 1251},
    {"ky", nullptr, 1251},
    {"mn", nullptr, 1251},
    {"tg", nullptr, 1251},
    {"tt", nullptr, 1251},
    {"ba", nullptr, 1251},
    {"az", "cyrl", 1251},
    {"uz", "cyrl", 1251},
    {"el", nullptr, 1253},
    // Turkish, and the Turkic languages Windows writes in its letters
    {"tr", nullptr, 1254},
    {"az", nullptr, 1254},
    {"uz", nullptr, 1254},
    {"he", nullptr, 1255},
    {"iw", nullptr, 1255},
    {"ar", nullptr, 1256},
    {"fa", nullptr, 1256},
    {"ur", nullptr, 1256},
    // Baltic
    {"et", nullptr, 1257},
    {"lt", nullptr, 1257},
    {"lv", nullptr, 1257},
    {"vi", nullptr, 1258},
    // Western European, and the other languages Windows writes in its
    // letters
    {"af", nullptr, 1252},
    {"br", nullptr, 1252},
    {"ca", nullptr, 1252},
    {"co", nullptr, 1252},
    {"cy", nullptr, 1252},
    {"da", nullptr, 1252},
    {"de", nullptr, 1252},
    {"en", nullptr, 1252},
    {"es", nullptr, 1252},
    {"eu", nullptr, 1252},
    {"fi", nullptr, 1252},
    {"fil", nullptr, 1252},
    {"fo", nullptr, 1252},
    {"fr", nullptr, 1252},
    {"fy", nullptr, 1252},
    {"ga", nullptr, 1252},
    {"gd", nullptr, 1252},
    {"gl", nullptr, 1252},
    {"id", nullptr, 1252},
    {"is", nullptr, 1252},
    {"it", nullptr, 1252},
    {"lb", nullptr, 1252},
    {"ms", nullptr, 1252},
    {"nb", nullptr, 1252},
    {"nl", nullptr, 1252},
    {"nn", nullptr, 1252},
    {"no", nullptr, 1252},
    {"oc", nullptr, 1252},
    {"pt", nullptr, 1252},
    {"rm", nullptr, 1252},
    {"sv", nullptr, 1252},
    {"sw", nullptr, 1252},
    {"xh", nullptr, 1252},
    {"zu", nullptr, 1252},
};

// What Windows uses for a language it does not know.
const unsigned default_codepage = 1252;

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool subtag_is(std::string_view subtag, const char *lower_case)
{
    std::string_view other = lower_case;
    if (subtag.size() != other.size())
        return false;
    for (size_t i = 0; i < subtag.size(); i++)
        if (lower(subtag[i]) != other[i])
            return false;
    return true;
}

namespace {

bool letters(std::string_view s)
{
    for (char c : s)
        if (lower(c) < 'a' || lower(c) > 'z')
            return false;
    return !s.empty();
}

bool digits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

// A language's own subtag: two or three letters (ISO 639), or up to eight
// where BCP 47 registers one.
bool language_subtag(std::string_view s)
{
    return letters(s) && s.size() >= 2 && s.size() <= 8;
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool separator(char c)
{
    return c == '-' || c == '_';
}

bool alphanumeric(char c)
{
    return (lower(c) >= 'a' && lower(c) <= 'z') || (c >= '0' && c <= '9');
}

// A territory: two letters (ISO 3166) or three digits (UN M.49).
bool territory_subtag(std::string_view s)
{
    return (s.size() == 2 && letters(s)) || (s.size() == 3 && digits(s));
}

std::string_view without_blanks(std::string_view name)
{
    while (!name.empty() && blank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && blank(name.back()))
        name.remove_suffix(1);
    return name;
}

// Whether a name is POSIX's with a code set or a modifier, which no tag has.
bool posix_with_suffix(std::string_view name)
{
    return name.find_first_of(".@") != std::string_view::npos;
}

// A POSIX name with its code set or modifier:
// language[_territory][.codeset][@modifier]; no language where it is not
// one.
LanguageName parse_posix(std::string_view name)
{
    size_t at = name.find('@');
    size_t dot = name.substr(0, at).find('.');
    const size_t none = std::string_view::npos;
    std::string_view base = name.substr(0, std::min(dot, at));
    std::string_view codeset = dot == none ? "" : name.substr(dot + 1, at - dot - 1);
    std::string_view modifier = at == none ? "" : name.substr(at + 1);
    // Each mark with something after it: "ko." and "ko@" are no names.
    if ((dot != none && codeset.empty()) || (at != none && modifier.empty()))
        return {};
    for (std::string_view part : {codeset, modifier})
        for (char c : part)
            if (!alphanumeric(c) && !separator(c))
                return {};
    LanguageName out;
    size_t underscore = base.find('_');
    out.language = base.substr(0, underscore);
    if (underscore != std::string_view::npos) {
        out.territory = base.substr(underscore + 1);
        if (!territory_subtag(out.territory))
            return {};
    }
    if (!letters(out.language) || out.language.size() < 2 || out.language.size() > 3)
        return {};
    // glibc names a locale's script by its modifier: sr_RS@latin, uz_UZ@cyrillic.
    if (subtag_is(modifier, "latin"))
        out.script = "latn";
    else if (subtag_is(modifier, "cyrillic"))
        out.script = "cyrl";
    return out;
}

// The tag without the separators after it (as a user may type it, or a
// link carry it: "ko-"); nothing where the rest is not subtags of one to
// eight letters and digits, one separator between each two.
std::string_view well_formed(std::string_view tag)
{
    while (!tag.empty() && separator(tag.back()))
        tag.remove_suffix(1);
    size_t length = 0;
    for (char c : tag) {
        if (separator(c) && length > 0)
            length = 0;
        else if (alphanumeric(c) && ++length <= 8)
            continue;
        else
            return {};
    }
    return tag;
}

// The next subtag of a well-formed tag, taken off its front.
std::string_view next_subtag(std::string_view &tag)
{
    size_t end = tag.find_first_of("-_");
    std::string_view subtag = tag.substr(0, end);
    tag = end == std::string_view::npos ? "" : tag.substr(end + 1);
    return subtag;
}

// language[-extlang][-script][-region][-variant...][-extension...][-x-...]
LanguageName parse_tag(std::string_view tag)
{
    LanguageName name;
    bool first = true;
    tag = well_formed(tag);
    while (!tag.empty()) {
        std::string_view subtag = next_subtag(tag);
        if (first) {
            if (!language_subtag(subtag))
                return {};
            name.language = subtag;
            first = false;
        } else if (subtag.size() == 3 && letters(subtag) && name.script.empty() &&
                   name.territory.empty()) {
            continue; // an extended language subtag ("zh-yue")
        } else if (subtag.size() == 4 && letters(subtag) && name.script.empty() &&
                   name.territory.empty()) {
            name.script = subtag;
        } else if (territory_subtag(subtag) && name.territory.empty()) {
            name.territory = subtag;
        } else {
            break; // variants, extensions and private use say nothing of the code page
        }
    }
    return name;
}

// A well-formed tag into out (size bytes, NUL included) in its canonical
// case: lower case, but a territory's two letters in upper case and a
// script's four in title case, up to the first singleton (an extension or
// private use), after which all is lower case; subtags that do not fit
// left off, and a singleton cut off from what it introduces with them.
void write_canonical(std::string_view tag, char *out, size_t size)
{
    size_t at = 0, singleton = 0;
    for (bool first = true; !tag.empty(); first = false) {
        std::string_view subtag = next_subtag(tag);
        if (at + !first + subtag.size() >= size)
            break;
        if (!first)
            out[at++] = '-';
        if (!first && subtag.size() == 1 && !singleton)
            singleton = at;
        for (size_t i = 0; i < subtag.size(); i++) {
            char c = lower(subtag[i]);
            bool capital =
                !first && !singleton && (subtag.size() == 2 || (subtag.size() == 4 && i == 0));
            out[at++] = capital && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    if (singleton && singleton + 1 == at)
        at = singleton - 1;
    out[at] = '\0';
}

} // namespace

LanguageName parse_locale_name(std::string_view name)
{
    name = without_blanks(name);
    return posix_with_suffix(name) ? parse_posix(name) : parse_tag(name);
}

void canonical_language_tag(std::string_view name, char *out, size_t size)
{
    if (size == 0)
        return;
    out[0] = '\0';
    name = without_blanks(name);
    LanguageName parsed = parse_locale_name(name);
    if (parsed.language.empty())
        return;
    if (!posix_with_suffix(name)) {
        write_canonical(well_formed(name), out, size);
        return;
    }
    // A POSIX name as the tag it stands for: its language, script and
    // territory, twelve characters at most ("kok-Latn-419").
    char tag[16];
    size_t length = 0;
    for (std::string_view subtag : {parsed.language, parsed.script, parsed.territory}) {
        if (subtag.empty())
            continue;
        if (length > 0)
            tag[length++] = '-';
        for (char c : subtag)
            tag[length++] = c;
    }
    write_canonical({tag, length}, out, size);
}

bool language_known(const LanguageName &name)
{
    return std::any_of(std::begin(languages), std::end(languages),
                       [&](const Language &l) { return subtag_is(name.language, l.language); });
}

unsigned codepage_for_language(const LanguageName &name)
{
    for (std::string_view qualifier : std::array{name.script, name.territory})
        for (const Language &l : languages)
            if (l.qualifier && !qualifier.empty() && subtag_is(name.language, l.language) &&
                subtag_is(qualifier, l.qualifier))
                return l.codepage;
    for (const Language &l : languages)
        if (!l.qualifier && subtag_is(name.language, l.language))
            return l.codepage;
    return default_codepage;
}

unsigned codepage_for_locale(const char *locale)
{
    return codepage_for_language(parse_locale_name(locale ? locale : ""));
}

// Narrow text read in any of the code pages: always valid UTF-8, never a
// control character but tab and line feed, and printable ASCII as it came.
// The same bytes read as a locale's name: a code page of the table,
// whatever their case, from parts of what was given, and the same from the
// tag a page would mark its text with.
#include "check.h"
#include "codepage_table.h"
#include "internal.h"
#include "label_table.h"

#include <stdint.h>

#include <algorithm>
#include <string>

namespace {

bool valid_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t more = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : 9;
        if (more == 9 || i + more >= s.size())
            return false;
        for (size_t k = 1; k <= more; k++)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

bool within(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

std::string with_case(std::string_view s, bool upper)
{
    std::string out(s);
    for (char &c : out)
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void check_names(std::string_view text, const unsigned *codepages, size_t count)
{
    LanguageName name = parse_locale_name(text);
    // (A locale's modifier names its script: "@latin" is "latn".)
    CHECK(within(name.language, text) && within(name.territory, text));
    unsigned codepage = codepage_for_language(name);
    CHECK(std::find(codepages, codepages + count, codepage) != codepages + count);
    CHECK(codepage_for_language(parse_locale_name(with_case(text, true))) == codepage);
    CHECK(codepage_for_language(parse_locale_name(with_case(text, false))) == codepage);
    BoxLabels labels = labels_for_language(name);
    CHECK(labels.ok && *labels.ok && labels.close && *labels.close);
    // The tag a page marks its text with names what the text named.
    std::string tag(text.size() + 16, '\0');
    canonical_language_tag(text, tag.data(), tag.size());
    tag.resize(tag.find('\0'));
    CHECK(tag.empty() == name.language.empty());
    CHECK(tag.empty() || codepage_for_locale(tag.c_str()) == codepage);
    CHECK(language_known(parse_locale_name(tag)) == language_known(name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const unsigned codepages[] = {874,  932,  936,  949,  950,  1250, 1251,
                                         1252, 1253, 1254, 1255, 1256, 1257, 1258};
    if (size < 1)
        return 0;
    unsigned codepage = codepages[data[0] % std::size(codepages)];
    std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    check_names(text, codepages, std::size(codepages));
    std::string out = narrow_to_utf8(codepage, text);
    CHECK(valid_utf8(out));
    for (size_t i = 0; i < out.size(); i++) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        CHECK(c >= 0x20 || c == '\t' || c == '\n');
        CHECK(c != 0x7F);
        CHECK(!(c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0));
    }
    bool ascii = true;
    for (char c : text)
        ascii = ascii && c >= 0x20 && c < 0x7F;
    if (ascii)
        CHECK(out == text);
    return 0;
}

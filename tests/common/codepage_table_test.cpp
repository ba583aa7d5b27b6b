#include "codepage_table.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::literals;

TEST(Codepage, FromTheLocalesLanguageAndTerritoryNotItsCharset)
{
    const struct {
        const char *locale;
        unsigned codepage;
    } cases[] = {
        {"ko_KR.UTF-8", 949},
        {"ko_KR.EUC-KR", 949},
        {"ko", 949},
        {"ja_JP.UTF-8", 932},
        {"zh_CN.UTF-8", 936},
        {"zh_SG.GBK", 936},
        {"zh_TW.UTF-8", 950},
        {"zh_HK.UTF-8", 950},
        {"th_TH.UTF-8", 874},
        {"pl_PL.UTF-8", 1250},
        {"cs_CZ", 1250},
        {"sr_RS.UTF-8@latin", 1250},
        {"sr_RS@latin", 1250},
        {"uz_UZ.UTF-8", 1254},
        {"uz_UZ.UTF-8@cyrillic", 1251},
        {"zh_TW@latin", 950}, // a script Windows does not write Chinese in
        {"ru_RU.UTF-8", 1251},
        {"uk_UA.KOI8-U", 1251},
        {"sr_RS.UTF-8", 1251},
        {"el_GR.UTF-8", 1253},
        {"tr_TR.UTF-8", 1254},
        {"he_IL.UTF-8", 1255},
        {"ar_EG.UTF-8", 1256},
        {"lt_LT.UTF-8", 1257},
        {"vi_VN.UTF-8", 1258},
        {"en_US.UTF-8", 1252},
        {"de_DE.ISO-8859-1", 1252},
        {"C", 1252},
        {"C.UTF-8", 1252},
        {"POSIX", 1252},
        {"", 1252},
        {"kok_IN.UTF-8", 1252}, // Konkani is not Korean
        {"ko_KR", 949},         // as a page's language gives it ("ko-KR")
        {"ko_", 949},
        // A code set and a modifier, each of letters, digits, hyphens and
        // underscores, in POSIX's order.
        {"ko.UTF-8", 949},
        {"ko_KR.eucKR", 949},
        {"ko_KR.UTF-8@euro", 949},
        {"sr_RS@cyrillic", 1251},
        {"bs_BA.UTF-8@cyrillic", 1251},
        {" ko_KR.UTF-8\n", 949},
        {"ko.", 1252},
        {"ko_KR.UTF-8@", 1252},
        {"ko_KR@latin.UTF-8", 1252},
        {"ko_KR.UTF-8@latin@x", 1252},
        {"ko_KR.UTF 8", 1252},
        {"ko_KR..UTF-8", 1252},
        {"ko_.UTF-8", 1252},
        {"ko_KOR.UTF-8", 1252},
        {"kore_KR.UTF-8", 1252},
        {"ko-KR.UTF-8", 1252}, // a tag has no code set
        {"/usr/lib/locale/ko_KR.UTF-8", 1252},
    };
    for (const auto &c : cases)
        EXPECT_EQ(codepage_for_locale(c.locale), c.codepage) << c.locale;
}

// As a browser gives its languages, or a page is asked for one: any case,
// and a script before the territory.
TEST(Codepage, FromALanguageTag)
{
    const struct {
        const char *tag;
        unsigned codepage;
    } cases[] = {
        {"ko", 949},
        {"KO", 949},
        {"ko-KR", 949},
        {"Ko-kr", 949},
        {"zh", 936},
        {"zh-CN", 936},
        {"zh-tw", 950},
        {"ZH-TW", 950},
        {"zh-HK", 950},
        {"zh-Hant", 950},
        {"zh-hant", 950},
        {"zh-Hant-TW", 950},
        {"zh-Hant-CN", 950}, // the script decides
        {"zh-Hans-TW", 936},
        {"zh-Hans", 936},
        {"zh-yue-HK", 950}, // an extended language subtag passed over
        {"sr", 1251},
        {"sr-RS", 1251},
        {"sr-Latn", 1250},
        {"sr-latn-RS", 1250},
        {"sr-Cyrl-RS", 1251},
        {"bs", 1250},
        {"bs-Cyrl", 1251},
        {"az", 1254},
        {"az-Latn-AZ", 1254},
        {"az-Cyrl-AZ", 1251},
        {"uz", 1254},
        {"uz-Cyrl", 1251},
        {"ja-JP-u-ca-japanese", 932},
        {"th-TH-u-nu-thai", 874},
        {"ru-x-private", 1251},
        {"es-419", 1252},
        {"de-CH-1996", 1252},
        {"en", 1252},
        {"", 1252},
        {"-", 1252},
        {"k", 1252},
        {"kok-IN", 1252},
        {"x-ko", 1252}, // private use: no language
        {"1ko", 1252},
        {"ko@", 1252},
        // As POSIX spells it, and as a user or a link may leave it.
        {"ko_KR", 949},
        {"zh_Hant_TW", 950},
        {"ko-", 949},
        {"ko_", 949},
        {"ko ", 949},
        {" \tko-KR- \n", 949},
        {"ko-KR-u-ca-dangi-co-search-nu-latn-x-private", 949}, // longer than 35
        // Not a tag at all, whatever it starts with.
        {"ko--KR", 1252},
        {"-ko", 1252},
        {"ko-KR-@", 1252},
        {"ko KR", 1252},
        {"ko-abcdefghi", 1252}, // a subtag of nine
        {"../../ko", 1252},
        {"ko\xc2\xa0", 1252}, // a blank that is not ASCII's
    };
    for (const auto &c : cases)
        EXPECT_EQ(codepage_for_locale(c.tag), c.codepage) << c.tag;
    EXPECT_EQ(codepage_for_locale(nullptr), 1252u);
}

// The tag a page's text is marked with: BCP 47's canonical case, hyphens,
// nothing around it; nothing where there is no language.
TEST(Codepage, TagInItsCanonicalCase)
{
    const struct {
        std::string_view tag;
        const char *canonical;
    } cases[] = {
        {"ko", "ko"},
        {"KO_kr", "ko-KR"},
        {"zh-hant-tw", "zh-Hant-TW"},
        {"SR-LATN", "sr-Latn"},
        {"es-419", "es-419"},
        {"zh-YUE-hk", "zh-yue-HK"},
        {"de-CH-1996", "de-CH-1996"},
        {"ja-JP-U-CA-Japanese", "ja-JP-u-ca-japanese"},
        {"en-x-AB-abcd", "en-x-ab-abcd"}, // private use in lower case
        {" ko- ", "ko"},
        // A POSIX name as the tag it stands for: its script from its
        // modifier, nothing of its code set or of another modifier.
        {"ko_kr.UTF-8", "ko-KR"},
        {"ko.eucKR", "ko"},
        {"sr_RS@latin", "sr-Latn-RS"},
        {"UZ_uz.UTF-8@Cyrillic", "uz-Cyrl-UZ"},
        {"ca_ES.UTF-8@valencia", "ca-ES"},
        {"ko--KR", ""},
        {"x-ko", ""},
        {"ko_KR.", ""},
        {"ko\0zz"sv, ""}, // cut short at its NUL, it would read "ko"
        {"", ""},
    };
    for (const auto &c : cases) {
        char out[64] = "unwritten";
        canonical_language_tag(c.tag, out, sizeof out);
        EXPECT_STREQ(out, c.canonical) << c.tag;
    }
    // Cut at a subtag where it does not fit, and not after a singleton.
    const struct {
        size_t size;
        const char *canonical;
    } cuts[] = {{1, ""},      {2, ""},      {3, "ko"},     {5, "ko"},
                {6, "ko-KR"}, {8, "ko-KR"}, {10, "ko-KR"}, {11, "ko-KR-u-ca"}};
    for (const auto &c : cuts) {
        char out[16] = "unwritten";
        canonical_language_tag("ko-kr-u-ca-dangi", out, c.size);
        EXPECT_STREQ(out, c.canonical) << c.size;
    }
    char out[8] = "";
    canonical_language_tag("sr_RS@latin", out, sizeof out);
    EXPECT_STREQ(out, "sr-Latn");
}

// A page takes the language it is asked for only where the table knows it:
// where Windows has a code page for it, in either spelling.
TEST(Codepage, KnowsTheLanguagesWindowsHasACodePageFor)
{
    const std::string_view known[] = {"ko",     "en-US",  "de_DE.UTF-8", "sr_RS@latin",
                                      "fil-PH", "ES-419", "iw"};
    // (Hindi: Windows writes it in Unicode alone.)
    const std::string_view unknown[] = {"xx",   "xx_YY.UTF-8", "kok-IN",   "hi-IN",
                                        "x-ko", "C.UTF-8",     "ko\0zz"sv, ""};
    for (std::string_view name : known)
        EXPECT_TRUE(language_known(parse_locale_name(name))) << name;
    for (std::string_view name : unknown)
        EXPECT_FALSE(language_known(parse_locale_name(name))) << name;
}

} // namespace

// A message box's words in each language: its OK button, which most
// Windows languages leave "OK", and the name its close mark is read by.
#include "label_table.h"

namespace {

struct Labels {
    const char *language;
    const char *script; // where the language is written in more than one
    BoxLabels labels;
};

// A language with its script first, then alone.
//
// Checked against Microsoft's localized documentation of the message box's
// buttons: ko, ja, zh (Taiwan, Hong Kong, China), tr, cs and pl as they
// stand, es, and ru's OK, which Russian Windows writes in Cyrillic ("ОК",
// U+041E U+041A). No source was at hand for the rest, kept as they were:
// th, he, ar, el, uk, bg, sr, hr, sl, sk, ro, hu, vi, et, lt, lv, and ru's
// close name. Languages not in the table say "OK", as Windows in German,
// French, Italian, Dutch, Portuguese and Indonesian does; their close mark
// keeps the English name, Windows' own not being known here.
const Labels table[] = {
    {"ko", nullptr, {"확인", "닫기"}},      {"ja", nullptr, {"OK", "閉じる"}},
    {"zh", "hant", {"確定", "關閉"}},       {"zh", nullptr, {"确定", "关闭"}},
    {"es", nullptr, {"Aceptar", "Cerrar"}}, {"th", nullptr, {"ตกลง", "ปิด"}},
    {"cs", nullptr, {"OK", "Zavřít"}},      {"hu", nullptr, {"OK", "Bezárás"}},
    {"pl", nullptr, {"OK", "Zamknij"}},     {"ro", nullptr, {"OK", "Închidere"}},
    {"sk", nullptr, {"OK", "Zavrieť"}},     {"sl", nullptr, {"OK", "Zapri"}},
    {"hr", nullptr, {"OK", "Zatvori"}},     {"sr", "latn", {"OK", "Zatvori"}},
    {"sr", nullptr, {"OK", "Затвори"}},     {"ru", nullptr, {"\u041E\u041A", "Закрыть"}},
    {"uk", nullptr, {"OK", "Закрити"}},     {"bg", nullptr, {"OK", "Затвори"}},
    {"el", nullptr, {"OK", "Κλείσιμο"}},    {"tr", nullptr, {"Tamam", "Kapat"}},
    {"he", nullptr, {"אישור", "סגור"}},     {"iw", nullptr, {"אישור", "סגור"}},
    {"ar", nullptr, {"موافق", "إغلاق"}},    {"vi", nullptr, {"OK", "Đóng"}},
    {"et", nullptr, {"OK", "Sulge"}},       {"lt", nullptr, {"OK", "Uždaryti"}},
    {"lv", nullptr, {"OK", "Aizvērt"}},
};

const BoxLabels english = {"OK", "Close"};

} // namespace

BoxLabels labels_for_language(const LanguageName &name)
{
    // Chinese of Taiwan, Hong Kong and Macau is written in traditional
    // characters unless a script says otherwise.
    std::string_view script = name.script;
    if (script.empty() && subtag_is(name.language, "zh") &&
        (subtag_is(name.territory, "tw") || subtag_is(name.territory, "hk") ||
         subtag_is(name.territory, "mo")))
        script = "hant";
    if (!script.empty())
        for (const Labels &l : table)
            if (l.script && subtag_is(name.language, l.language) && subtag_is(script, l.script))
                return l.labels;
    for (const Labels &l : table)
        if (!l.script && subtag_is(name.language, l.language))
            return l.labels;
    return english;
}

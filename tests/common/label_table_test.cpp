/*
 * Checks that labels_for_language, given a name from parse_locale_name, picks OK and Close words
 * from a language tag or POSIX locale in any case or spelling, with the script outranking the
 * territory and English for languages it does not know.
 */
#include "label_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Windows' own words where it has them, "OK" where it keeps it, English
// where the table knows nothing of the language.
TEST(Labels, AsWindowsInTheLanguageHasThem)
{
    // Expected words are UTF-8 literals; ru-RU's OK is written as escapes so its Cyrillic letters
    // cannot pass for Latin ones.
    const struct {
        const char *tag;
        const char *ok, *close;
    } cases[] = {
        {"ko-KR", "확인", "닫기"},
        {"KO", "확인", "닫기"},
        {"zh-CN", "确定", "关闭"},
        {"zh", "确定", "关闭"},
        {"zh-SG", "确定", "关闭"},
        {"zh-TW", "確定", "關閉"},
        {"zh-hk", "確定", "關閉"},
        {"zh-Hant", "確定", "關閉"},
        {"zh-Hans-HK", "确定", "关闭"}, // the script decides
        {"ja-JP", "OK", "閉じる"},
        {"th", "ตกลง", "ปิด"},
        {"tr-TR", "Tamam", "Kapat"},
        {"he-IL", "אישור", "סגור"},
        {"ar-EG", "موافق", "إغلاق"},
        {"es-ES", "Aceptar", "Cerrar"},
        {"es-419", "Aceptar", "Cerrar"},
        {"ru-RU", "\u041E\u041A", "Закрыть"}, // Cyrillic, not Latin
        {"ko_KR", "확인", "닫기"},
        {"ko-", "확인", "닫기"},
        {"sr-Latn-RS", "OK", "Zatvori"},
        {"sr-RS", "OK", "Затвори"},
        {"de-DE", "OK", "Close"},
        {"en-US", "OK", "Close"},
        {"", "OK", "Close"},
        {"kok", "OK", "Close"},
    };
    for (const auto &c : cases) {
        // Wrapping the labels in std::string makes EXPECT_EQ compare text, not pointers, so ok and
        // close must not be null.
        BoxLabels labels = labels_for_language(parse_locale_name(c.tag));
        EXPECT_EQ(std::string(labels.ok), c.ok) << c.tag;
        EXPECT_EQ(std::string(labels.close), c.close) << c.tag;
    }
}

// A POSIX locale's language reads the same table.
TEST(Labels, ForALocale)
{
    EXPECT_EQ(std::string(labels_for_language(parse_locale_name("ko_KR.UTF-8")).ok), "확인");
    EXPECT_EQ(std::string(labels_for_language(parse_locale_name("zh_TW.UTF-8")).ok), "確定");
    // The @latin modifier gives the Latin script's "Zatvori", where plain sr-RS gives Cyrillic.
    EXPECT_EQ(std::string(labels_for_language(parse_locale_name("sr_RS.UTF-8@latin")).close),
              "Zatvori");
    EXPECT_EQ(std::string(labels_for_language(parse_locale_name("sr_RS@cyrillic")).close),
              "Затвори");
    // C.UTF-8 names no language, so it gets the English label.
    EXPECT_EQ(std::string(labels_for_language(parse_locale_name("C.UTF-8")).ok), "OK");
}

} // namespace

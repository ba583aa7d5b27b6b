// What a message box's OK button and its close mark are called in each
// language, as Windows in that language calls them: the one table the
// stand-ins read (the browser's language in a page, the locale's messages
// language on a terminal).
#ifndef MERONG_LABEL_TABLE_H
#define MERONG_LABEL_TABLE_H

#include "codepage_table.h"

struct BoxLabels {
    const char *ok;    // UTF-8, e.g. "확인"; "OK" where Windows says OK
    const char *close; // the close mark's name, e.g. "닫기"
};

BoxLabels labels_for_language(const LanguageName &name);

#endif

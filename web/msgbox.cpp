// MessageBoxA: a modal dialog in the page, over its console, as a Windows
// message box is (msgbox.js draws it). The program waits until it is
// dismissed; the page does not (Asyncify).
// Its button and close mark are named in the browser's language, as
// Windows in that language names them.
#include "label_table.h"
#include "windows.h"

// msgbox.js; the labels in UTF-8, the text and caption in the code page.
extern "C" int merong_message_box(const char *text, const char *caption, const char *ok,
                                  const char *close);
extern "C" int browser_language(char *out, int size); // codepage.js

extern "C" int MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT)
{
    char language[128];
    int length = browser_language(language, sizeof language);
    BoxLabels labels =
        labels_for_language(parse_locale_name({language, static_cast<size_t>(length)}));
    // Without a caption, Windows titles the box "Error".
    return merong_message_box(lpText ? lpText : "", lpCaption ? lpCaption : "Error", labels.ok,
                              labels.close);
}

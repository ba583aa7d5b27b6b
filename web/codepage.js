// Narrow text read in the page's ANSI code page (codepage.cpp), by the
// browser's own decoders: its "euc-kr" is Windows' code page 949, "gbk" 936,
// "big5" 950, "shift_jis" 932.
mergeInto(LibraryManager.library, {
  // The languages as they come, in UTF-8, and their length: a NUL in one is
  // the program's to read, not the end of it. One too long to hand over is
  // none.
  $merongGive: function(language, out, size) {
    var bytes = new TextEncoder().encode(language);
    if (bytes.length > size) bytes = bytes.subarray(0, 0);
    HEAPU8.set(bytes, out);
    return bytes.length;
  },
  asked_language__deps: ['$merongGive'],
  asked_language: function(out, size) {
    return merongGive(new URLSearchParams(location.search).get("lang") || "", out, size);
  },
  browser_language__deps: ['$merongGive'],
  browser_language: function(out, size) {
    return merongGive((navigator.languages && navigator.languages[0]) || navigator.language || "", out, size);
  },

  $merongText: {
    labels: {874: "windows-874", 932: "shift_jis", 936: "gbk", 949: "euc-kr", 950: "big5"},
    // The page's language (codepage.cpp), worked out once: it does not
    // change while the page is open. Its code page, by the decoders' name
    // for it, and the tag its text is marked with ("" for none).
    known: null,
    language: function() {
      if (!merongText.known) {
        var codepage = _ansi_codepage();
        merongText.known = {
          label: merongText.labels[codepage] ||
              (codepage >= 1250 && codepage <= 1258 ? "windows-" + codepage : "windows-1252"),
          mark: UTF8ToString(_page_language()),
        };
      }
      return merongText.known;
    },
    // A decoder for the code page; a streaming one keeps a character cut
    // between two writes whole.
    decoder: function() {
      return new TextDecoder(merongText.language().label);
    },
    whole: null, // the decoder of whole strings, made once
    // Control characters cannot drive the page, but a console keeps line
    // breaks and tabs.
    clean: function(text) {
      return text.replace(/[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/g, "");
    },
    // The NUL-terminated narrow string at ptr, as text.
    string: function(ptr) {
      var end = ptr;
      while (HEAPU8[end]) end++;
      if (!merongText.whole) merongText.whole = merongText.decoder();
      return merongText.clean(merongText.whole.decode(HEAPU8.subarray(ptr, end)));
    },
  },
});

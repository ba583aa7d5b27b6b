// merong.html at its edges: a slow link, language tags in any spelling, a
// server that forbids inline styles, and the box's words in the browser's
// language.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { BROWSER, COLOURS, GREETING, TIMEOUT, box, closeBrowsers, open, rgb, saysCannotStart, serve }
  from "./browser.mjs";

const CDP = BROWSER === "chrome";

// The greeting's bytes, as Windows reads them in a code page.
const BYTES = Uint8Array.from([0xb4, 0xe7, 0xbd, 0xc5, 0xc0, 0xba, 0x2e, 0x2e, 0x2e]);
const DECODERS = { 936: "gbk", 949: "euc-kr", 950: "big5" };
const reading = (codepage) => new TextDecoder(DECODERS[codepage] || `windows-${codepage}`).decode(BYTES);

// Runs fn on a page and closes it whatever happens; nothing may
// have gone wrong in the page meanwhile but what `expected` allows.
async function onPage(options, fn, expected = () => false) {
  const session = await open({ ...options, browser: BROWSER });
  try {
    await fn(session.page, session.go);
    assert.deepEqual(session.problems.filter((p) => !expected(p)), []);
  } finally {
    await session.close();
  }
}

async function served(policy, slow, fn) {
  const server = await serve(policy, slow);
  try {
    await fn(server.url);
  } finally {
    await server.close();
  }
}

// The browsers closed once every test of the process is over.
after(closeBrowsers);

describe("the page at its edges", { concurrency: CDP ? 2 : 1 }, () => {
  // About 160 kbit/s: the page takes more than two seconds to come. Nothing
  // may say the program cannot start while it may still start; then it runs.
  for (const [how, slow] of [["over a slow link", { piece: 4096, every: 200 }], ["at once", undefined]]) {
    test(`says nothing of not starting while it loads ${how}, then runs`, () => served(undefined, slow,
      (url) => onPage({ url }, async (page) => {
        assert.equal((await box(page, 1)).text, GREETING.ko);
        assert.equal(await page.evaluate(() => window.__saidCannotStart), false, "said it cannot start");
        assert.equal(await saysCannotStart(page), false);
      })));
  }

  // ?lang= is a BCP 47 tag (any case, a script deciding before a
  // territory) or a POSIX locale's name. The text is marked with the tag in
  // its canonical case.
  const tags = [
    ["KO", 949, "ko"], ["ko-kr", 949, "ko-KR"],
    ["zh-tw", 950, "zh-TW"], ["zh-Hant", 950, "zh-Hant"], ["zh-hant-tw", 950, "zh-Hant-TW"],
    ["zh-Hans-TW", 936, "zh-Hans-TW"], ["ZH-CN", 936, "zh-CN"],
    ["sr-Latn", 1250, "sr-Latn"], ["sr-RS", 1251, "sr-RS"], ["uz-Cyrl-UZ", 1251, "uz-Cyrl-UZ"],
    ["EN-us", 1252, "en-US"],
    // As POSIX spells it, with a code set and a modifier too, and as a
    // link may carry it: blanks and a separator at its end left aside ("+"
    // is a blank in a query).
    ["ko_KR", 949, "ko-KR"], ["ko_KR.UTF-8", 949, "ko-KR"], ["ko.UTF-8", 949, "ko"], ["ko_KR.eucKR", 949, "ko-KR"],
    ["sr_RS@latin", 1250, "sr-Latn-RS"], ["uz_UZ.UTF-8@cyrillic", 1251, "uz-Cyrl-UZ"],
    ["ko-", 949, "ko"], ["ko%20", 949, "ko"], ["+zh_hant_TW-", 950, "zh-Hant-TW"],
    ["ko-KR-u-ca-dangi-co-search-nu-latn-x-private", 949, "ko-KR-u-ca-dangi-co-search-nu-latn-x-private"],
  ];
  test("reads ?lang= as a language tag or a locale's name", () => onPage({ language: "en-US" }, async (page, go) => {
    for (const [tag, codepage, marked] of tags) {
      await go(`?lang=${tag}`);
      assert.equal((await box(page, 1)).text, reading(codepage), `${tag} read in ${codepage}`);
      assert.equal(await page.evaluate(() => document.querySelector("dialog[open] .text").lang), marked, tag);
    }
  }));

  // A ?lang= that names no language the table knows is as if it were not
  // there: the browser's language decides, and marks the text (Greek here,
  // whose code page no value below would give, misread).
  const refused = ["../../x", "x-ko", "1ko", "ko@", "ko.", "ko_KR.UTF-8@", "ko_KR@latin.UTF-8", "ko-KR.UTF-8",
    "ko--KR", "-ko", "ko%20KR", "ko%C2%A0", "%E2%80%8Bko", "ko%00zz", "xx", "xx_YY.UTF-8", "abcdefghi",
    "a".repeat(40), ""];
  test("takes a ?lang= that names no language it knows for none", () => onPage({ language: "el-GR" },
    async (page, go) => {
      for (const value of refused) {
        await go(`?lang=${value}`);
        assert.equal((await box(page, 1)).text, reading(1253), value);
        assert.equal(await page.evaluate(() => document.querySelector("dialog[open] .text").lang), "el-GR", value);
      }
    }));

  // A server that allows the program but no inline style: the page looks as
  // it should all the same (its rules through the style sheet's object
  // model, which such a policy allows).
  test("looks as it should where a server's policy forbids inline styles", () => served(
    "default-src 'self'; script-src 'unsafe-inline' 'wasm-unsafe-eval'", undefined,
    (url) => onPage({ url }, async (page) => {
      await box(page, 1);
      const looks = await page.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        const console = document.getElementById("console").getBoundingClientRect();
        const ok = document.querySelector("dialog[open] .ok").getBoundingClientRect();
        return { console: [console.width, console.height], background: style("#console").backgroundColor,
          box: style("dialog[open]").backgroundColor, buttons: style("dialog[open] .buttons").backgroundColor,
          ok: [ok.width, ok.height] };
      });
      assert.deepEqual(looks, { console: [800, 500], background: rgb(COLOURS.black), box: rgb(COLOURS.white),
        buttons: "rgb(240, 240, 240)", ok: [88, 26] });
      assert.equal(await saysCannotStart(page), false);
    // (And nothing refused: the console says nothing.)
    })));

  // The OK button and the close mark's name as Windows in the browser's
  // language has them: one page, shown again in each language.
  test("labels the box in the browser's language", () => onPage({}, async (page, go) => {
    for (const [language, ok, close] of [["ko-KR", "확인", "닫기"], ["zh-TW", "確定", "關閉"],
      ["zh-CN", "确定", "关闭"], ["ja-JP", "OK", "閉じる"], ["tr-TR", "Tamam", "Kapat"], ["es-ES", "Aceptar", "Cerrar"],
      // (Russian's OK in Cyrillic letters, not Latin ones.)
      ["ru-RU", "\u041E\u041A", "Закрыть"], ["en-US", "OK", "Close"]]) {
      await go("", language);
      const greeting = await box(page, 1);
      assert.deepEqual([greeting.buttons, greeting.focused], [["\u2715", ok], ok], language);
      assert.equal(await page.evaluate(() => document.querySelector("dialog[open] .close").ariaLabel ??
        document.querySelector("dialog[open] .close").getAttribute("aria-label")), close, language);
      if (!CDP) continue;
      const tree = await page.accessibility.snapshot({ interestingOnly: false });
      const names = [];
      const walk = (node) => { if (node.role === "button") names.push(node.name); (node.children || []).forEach(walk); };
      walk(tree);
      assert.deepEqual(names, [close, ok], language);
    }
  }));
});

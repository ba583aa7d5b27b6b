// merong.html in headless Chromium: the same scenario as the terminal, the
// desktop and Wine, with the page's own clock and pixels.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { BROWSER, COLOURS, GREETING, STRICT, TIMEOUT, box, closeBrowsers, console_, dismiss, holdPauses, letPauseGo,
  onPage, pixels, rgb, saysCannotStart, serve, share, timeline } from "./browser.mjs";

// Chromium is driven through its DevTools protocol, which also tells what
// assistive technology is told, and makes a phone or a system in high
// contrast; Firefox through WebDriver BiDi, which does neither.
const CDP = BROWSER === "chrome";
const TAUNT = "merong ddddd";

// Waits until the console shows `text` in the colours given, over a
// background; returns a screenshot of that moment (held there, with
// holdPauses, until the test lets the pause go).
async function stage(page, { text, colour, background }) {
  await page.waitForFunction((t, c, b) => {
    const console = document.getElementById("console");
    const span = console.lastElementChild;
    return console.textContent === t && span && getComputedStyle(span).backgroundColor === c &&
      getComputedStyle(console).backgroundColor === b;
  // Looked at on each change of the page, not now and then: a stage lasts
  // two seconds, and a busy machine must not miss it.
  }, { timeout: TIMEOUT, polling: "mutation" }, text, rgb(COLOURS[colour]), rgb(COLOURS[background]));
  return pixels(page);
}

// Two pages at a time in Chromium, enough to overlap the page's pauses; one
// in Firefox, whose remote protocol (ESR 153) may lose a new page when
// another test's context is closed meanwhile.
// The browsers closed once every test of the process is over.
after(closeBrowsers);

describe("the page", { concurrency: CDP ? 2 : 1 }, () => {
  // Each browser's language on one page, shown again in it. (The OK button
  // in the browser's language, as Windows in it has it.)
  test("greets a browser in its code page", () => onPage({}, async (page, go) => {
    for (const [language, query, reads, readIn, ok] of [
      ["ko-KR", "", GREETING.ko, "ko-KR", "확인"], ["en-US", "", GREETING.en, "en-US", "OK"],
      ["en-US", "?lang=ko", GREETING.ko, "ko", "OK"],
    ]) {
      const which = `${language}${query}`;
      await go(query, language);
      const greeting = await box(page, 1);
      // A modal box named by its caption, with the text and one OK button,
      // which has the focus; the console behind it still empty.
      assert.deepEqual(greeting, { name: "Hello", caption: "Hello", text: reads,
        buttons: ["\u2715", ok], focused: ok, modal: true }, which);
      assert.equal((await console_(page)).text, "", which);
      // The page in the browser's language, the box's text in the language
      // whose code page it was read in (for a screen reader's voice).
      assert.deepEqual(await page.evaluate(() => ({ page: document.documentElement.lang,
        text: document.querySelector("dialog[open] .text").lang })), { page: language, text: readIn }, which);
      if (process.env.MERONG_PICTURES && language === "ko-KR" && CDP)
        await page.screenshot({ path: `${process.env.MERONG_PICTURES}/web-greeting.png` });
      // So it is for assistive technology, too.
      if (!CDP) continue;
      const tree = await page.accessibility.snapshot();
      const dialog = tree.children.find((node) => node.role === "dialog");
      assert.equal(dialog.name, "Hello", which);
      assert.equal(dialog.description, reads, which);
      assert.ok(dialog.modal, which);
      assert.ok(dialog.children.some((node) => node.role === "button" && node.name === ok && node.focused), which);
    }
  }));

  test("runs the whole sequence, each way to dismiss a box", () => onPage({}, async (page) => {
    await box(page, 1);
    await holdPauses(page);
    await dismiss(page, "Enter");

    // Each taunt in bright white on the stage's colour, where the console's
    // cursor stands; each clear fills the whole console with that colour.
    let image = await stage(page, { text: TAUNT, colour: "blue", background: "black" });
    assert.ok(share(image, COLOURS.black) > 0.9, "the console still black around the taunt");
    assert.ok(share(image, COLOURS.blue, { x: 0, y: 0, width: 60, height: 20 }) > 0.3, "the taunt on blue");
    await letPauseGo(page);
    for (const [colour, background] of [["green", "blue"], ["dark yellow", "green"]]) {
      image = await stage(page, { text: TAUNT, colour, background });
      assert.ok(share(image, COLOURS[background]) > 0.95, `the console ${background} throughout`);
      assert.ok(share(image, COLOURS[colour], { x: 0, y: 0, width: 60, height: 20 }) > 0.3,
        `the taunt on ${colour}`);
      await letPauseGo(page);
    }
    const merong = await box(page, 2);
    assert.equal(merong.text, "merong");
    const console = await console_(page);
    assert.equal(console.text, "");
    assert.equal(console.background, rgb(COLOURS["dark yellow"]));
    image = await pixels(page);
    assert.ok(share(image, COLOURS["dark yellow"]) > 0.7, "the box over a dark yellow console");

    // The three stages take their three pauses, no less.
    const [greeting, first] = await timeline(page);
    assert.ok(first.shown - greeting.gone >= 6000, `stages took ${first.shown - greeting.gone} ms`);

    let count = 2;
    for (const how of ["Enter", "Space", "Escape", "click OK", "close"]) {
      await dismiss(page, how);
      assert.equal((await box(page, ++count)).text, "merong", how);
    }
  }));

  // Served, by a plain server or under the strictest policy the page runs
  // under, it runs as from disk: nothing in the console, and nothing asked
  // of the server but the page, not even an icon. (Chromium's browser looks
  // for the site's icon once a page has loaded, where it names none; its
  // headless shell, which the other tests take, never does.)
  for (const [how, policy] of [["by a plain server", undefined], ["under the strictest policy", STRICT]]) {
    test(`served ${how}, says nothing and asks the server for nothing but the page`, async () => {
      const server = await serve(policy);
      try {
        await onPage({ url: server.url, browser: CDP ? "chromium" : BROWSER }, async (page) => {
          assert.equal((await box(page, 1)).text, GREETING.ko);
          assert.equal(await saysCannotStart(page), false);
          // (A browser looks for an icon as the page loads, or once it has:
          // given a second more.)
          await page.evaluate(() => new Promise((resolve) => {
            const later = () => setTimeout(resolve, 1000);
            if (document.readyState === "complete") later();
            else addEventListener("load", later);
          }));
          assert.deepEqual(server.requests, ["/merong.html"]);
        });
      } finally {
        await server.close();
      }
    });
  }

  // Where the program cannot start, the page says so, rather than stay blank.
  const cannot = { "JavaScript is off": { javascript: false },
    "a server's policy forbids inline scripts": { policy: "script-src 'none'" },
    "a server's policy forbids WebAssembly": { policy: "script-src 'unsafe-inline'" } };
  for (const [why, { javascript = true, policy }] of Object.entries(cannot)) {
    test(`says it cannot start where ${why}`, async () => {
      const server = await serve(policy);
      try {
        await onPage({ url: server.url, javascript }, async (page) => {
          // Told on screen (read off its pixels: a page without JavaScript
          // cannot be asked), in the light grey of the console's text; and,
          // given its chance to start, no box.
          const told = async () => share(await pixels(page, { x: 0, y: 0, width: 800, height: 100 }),
            COLOURS.grey) > 0.002;
          const deadline = Date.now() + TIMEOUT;
          while (!(await told())) {
            assert.ok(Date.now() < deadline, "nothing said");
            await new Promise((resolve) => setTimeout(resolve, 100));
          }
          await new Promise((resolve) => setTimeout(resolve, 500));
          assert.ok(await told());
          assert.equal(share(await pixels(page), COLOURS.white), 0, "a box came");
        }, { problems: true });
      } finally {
        await server.close();
      }
    });
  }

  // At 400 % zoom of a 1280x720 screen, 320x180 CSS pixels: the whole box
  // in view, nothing in it to scroll.
  test("fits its box at 400 % zoom", () => onPage({ viewport: { width: 320, height: 180, deviceScaleFactor: 4 } },
    async (page) => {
      await box(page, 1);
      assert.deepEqual(await page.evaluate(() => {
        const dialog = document.querySelector("dialog[open]");
        const r = dialog.getBoundingClientRect(), ok = dialog.querySelector(".ok").getBoundingClientRect();
        return { scrolls: dialog.scrollHeight - dialog.clientHeight, inView: r.top >= 0 && r.bottom <= innerHeight,
          ok: ok.bottom <= r.bottom };
      }), { scrolls: 0, inView: true, ok: true });
    }));

  // What Chromium can be made to be: a phone, a system in high contrast.
  if (!CDP) return;

  test("gives a finger buttons as large as a finger, and a mouse the usual ones", async () => {
    const sizes = (page) => page.evaluate(() => Object.fromEntries(["ok", "close"].map((b) => {
      const r = document.querySelector(`dialog[open] .${b}`).getBoundingClientRect();
      return [b, [r.width, r.height]];
    })));
    await onPage({ viewport: { width: 400, height: 700, isMobile: true, hasTouch: true } }, async (page) => {
      await box(page, 1);
      const { ok, close } = await sizes(page);
      for (const [width, height] of [ok, close]) assert.ok(width >= 44 && height >= 44, `${width}x${height}`);
      await page.tap("dialog[open] .ok");
      await page.waitForFunction(() => window.__boxes[0].gone, { timeout: TIMEOUT, polling: "mutation" });
    });
    await onPage({}, async (page) => {
      await box(page, 1);
      assert.deepEqual(await sizes(page), { ok: [88, 26], close: [46, 32] });
    });
  });

  test("keeps the console's colours in high contrast, and the box takes the system's", () => onPage({},
    async (page) => {
      const client = await page.createCDPSession();
      await client.send("Emulation.setEmulatedMedia",
        { features: [{ name: "forced-colors", value: "active" }] });
      await box(page, 1);
      // The box in the system's colours: its background is the canvas's.
      assert.ok(await page.evaluate(() => {
        const canvas = document.createElement("div");
        canvas.style.background = "Canvas";
        document.body.append(canvas);
        const same = getComputedStyle(canvas).backgroundColor ===
          getComputedStyle(document.querySelector("dialog[open]")).backgroundColor;
        canvas.remove();
        return same && matchMedia("(forced-colors: active)").matches;
      }));
      await holdPauses(page);
      await dismiss(page, "Enter");
      await letPauseGo(page);
      const image = await stage(page, { text: TAUNT, colour: "green", background: "blue" });
      assert.ok(share(image, COLOURS.blue) > 0.95, "the console blue throughout");
    }));
});

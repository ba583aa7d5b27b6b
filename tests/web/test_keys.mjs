// merong.html's keys and clicks, as a Windows message box takes them: the
// focus kept on OK, keys typed ahead for the next box and none before the
// first, clicks that leave the focus where it is, and 200 dismissals in a
// row.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { BROWSER, TIMEOUT, box, closeBrowsers, dismiss, onPage, serve, timeline } from "./browser.mjs";

// Chromium is driven through its DevTools protocol, which also tells how
// much memory the page holds and lets the browser's own input be timed;
// Firefox through WebDriver BiDi, which does neither.
const CDP = BROWSER === "chrome";

// The browsers closed once every test of the process is over.
after(closeBrowsers);

// Two pages at a time in Chromium; one in Firefox (see test_page.mjs).
describe("the page's keys", { concurrency: CDP ? 2 : 1 }, () => {
  // As in a Windows message box, the focus stays on the box's buttons, on
  // OK alone: Tab and Shift+Tab leave it there, and Enter or Space presses
  // it then.
  test("keeps the focus on OK, whatever Tab and Shift+Tab do", () => onPage({}, async (page, go) => {
    for (const [keys, press] of [[["Tab"], "Enter"], [["Shift+Tab"], "Space"],
      [["Tab", "Tab", "Shift+Tab", "Shift+Tab", "Tab"], "Enter"]]) {
      const which = `${keys.join(", ")}, ${press}`;
      await go("");
      await box(page, 1);
      for (const key of keys) {
        if (key === "Shift+Tab") {
          await page.keyboard.down("Shift");
          await page.keyboard.press("Tab");
          await page.keyboard.up("Shift");
        } else {
          await page.keyboard.press(key);
        }
        assert.ok(await page.evaluate(() => document.activeElement === document.querySelector("dialog[open] .ok")),
          `${which}: the focus left OK at ${key}`);
      }
      await dismiss(page, press);
      const [greeting] = await timeline(page);
      assert.ok(greeting.gone, `${which}: the box is still up`);
    }
  }));

  // As on Windows, a key typed while a box closes goes to the next one:
  // keys sent back to back dismiss as many boxes, none lost, none counted
  // twice; and one typed before the first box is shown (while the page is
  // still on its way) is not the first box's.
  test("takes keys typed ahead for the next box, and none typed before the first", async () => {
    const server = await serve(undefined, { holdAt: "var Module" });
    try {
      await onPage({ url: server.url, loaded: false }, async (page, go, loading) => {
        for (const key of ["Escape", "Enter", "Space"]) await dismiss(page, key);
        server.release();
        await loading;
        await box(page, 1);
        const first = await page.evaluate(() => ({ boxes: window.__boxes.length, gone: "gone" in window.__boxes[0],
          up: !!document.querySelector("dialog[open]") }));
        assert.deepEqual(first, { boxes: 1, gone: false, up: true }, "a key typed before it took the first box");
        await dismiss(page, "Enter");
        let count = 2;
        await box(page, count);
        // (Enter held: it goes down again and again, as the keyboard repeats it.)
        for (const key of ["Escape", "Enter", "Space", "Enter held"]) {
          for (let n = 0; n < 20; n++) await (key === "Enter held" ? page.keyboard.down("Enter") : dismiss(page, key));
          if (key === "Enter held") await page.keyboard.up("Enter");
          count += 20;
          // Looked at once the page has done what it had to, a frame on.
          const seen = await page.evaluate(() => new Promise((resolve) => {
            setTimeout(() => requestAnimationFrame(() => setTimeout(() =>
              resolve({ boxes: window.__boxes.length, up: !!document.querySelector("dialog[open]") }))));
          }));
          assert.deepEqual(seen, { boxes: count, up: true }, `20 ${key}`);
        }
      });
    } finally {
      await server.close();
    }
  });

  // Whenever the browser hands over a key pressed before the first box was
  // up (Chromium may hand over one pressed while the page's script ran once
  // the script is done, the box up by then), the key is not the box's:
  // made as the page began and handed to the box's button once it is up;
  // and, in Chromium, pressed by the browser's own input with the time the
  // page began.
  test("takes no key pressed before the first box was up, whenever it is handed over", () => onPage({},
    async (page, go) => {
      await page.evaluateOnNewDocument(() => {
        window.__early = ["Enter", "Escape", " "].map((key) => ["keydown", "keyup"].map((type) =>
          new KeyboardEvent(type, { key, bubbles: true, cancelable: true })));
      });
      await go("");
      await box(page, 1);
      await page.evaluate(() => {
        for (const events of window.__early) for (const event of events) document.activeElement.dispatchEvent(event);
      });
      if (CDP) {
        const client = await page.createCDPSession();
        const began = await page.evaluate(() => performance.timeOrigin + 1);
        for (const [key, code, windowsVirtualKeyCode, text] of [["Enter", "Enter", 13, "\r"],
          ["Escape", "Escape", 27, ""], [" ", "Space", 32, " "]])
          for (const type of ["keyDown", "keyUp"])
            await client.send("Input.dispatchKeyEvent", { type, key, code, windowsVirtualKeyCode,
              text: type === "keyDown" ? text : "", timestamp: began / 1000 });
      }
      // Looked at once the page has done what it had to, a frame on.
      const seen = await page.evaluate(() => new Promise((resolve) => {
        setTimeout(() => requestAnimationFrame(() => setTimeout(() => resolve({ boxes: window.__boxes.length,
          gone: "gone" in window.__boxes[0], focused: document.activeElement.className }))));
      }));
      assert.deepEqual(seen, { boxes: 1, gone: false, focused: "ok" });
      // A key pressed now is the box's.
      await dismiss(page, "Enter");
      await page.waitForFunction(() => window.__boxes[0].gone, { timeout: TIMEOUT, polling: "mutation" });
    }));

  // As on Windows, a click on the box's text, its caption or outside it
  // leaves the focus on OK, its ring drawn; and so does the close mark
  // pressed and let go off it.
  test("keeps the focus on OK, its ring drawn, whatever is clicked", () => onPage({}, async (page) => {
    await box(page, 1);
    const at = async (selector) => {
      const r = await (await page.$(selector)).boundingBox();
      return [r.x + r.width / 2, r.y + r.height / 2];
    };
    for (const [where, press] of [
      ["the text", async () => page.mouse.click(...await at("dialog[open] .text"))],
      ["the caption", async () => page.mouse.click(...await at("dialog[open] .caption"))],
      ["outside the box", () => page.mouse.click(5, 5)],
      ["the close mark, let go off it", async () => {
        await page.mouse.move(...await at("dialog[open] .close"));
        await page.mouse.down();
        await page.mouse.move(5, 5);
        await page.mouse.up();
      }],
    ]) {
      await press();
      assert.deepEqual(await page.evaluate(() => {
        const ok = document.querySelector("dialog[open] .ok");
        return { focused: document.activeElement === ok, ring: getComputedStyle(ok).outlineStyle,
          selected: String(getSelection()) };
      }), { focused: true, ring: "dotted", selected: "" }, where);
    }
    const [greeting] = await timeline(page);
    assert.ok(!greeting.gone, "a click dismissed the box");
    await dismiss(page, "Space");
    await page.waitForFunction(() => window.__boxes[0].gone, { timeout: TIMEOUT, polling: "mutation" });
  }));

  test("takes 200 dismissals in a row and holds no more for them", () => onPage({}, async (page) => {
    const client = CDP ? await page.createCDPSession() : null;
    const held = async () => {
      let heap = 0;
      if (client) {
        await client.send("HeapProfiler.collectGarbage");
        heap = (await page.metrics()).JSHeapUsedSize;
      }
      const elements = await page.evaluate(() => document.getElementsByTagName("*").length);
      return { heap, elements };
    };
    await box(page, 1);
    await dismiss(page, "Enter");
    await box(page, 2);
    let first;
    for (let n = 3; n <= 202; n++) {
      await dismiss(page, "Enter");
      await box(page, n);
      if (n === 22) first = await held();
    }
    const last = await held();
    assert.equal(last.elements, first.elements);
    assert.ok(last.heap - first.heap < 256 * 1024, `heap grew by ${last.heap - first.heap} bytes`);
    // The program's memory is what it was given: it never grows.
    assert.equal(await page.evaluate(() => wasmMemory.buffer.byteLength), 1024 * 1024);
  }));
});

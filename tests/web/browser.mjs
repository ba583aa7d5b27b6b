// merong.html in a real browser: Debian's Chromium (or Firefox ESR), driven
// by puppeteer-core, with what a user sees read off the page and its pixels.
// The tests take Chromium's headless shell (Debian's chromium-headless-shell):
// the same engine, built from the same source, without the browser's windows
// and what drives them, as test runners take it; it costs the processor a
// third of what the browser does (16 CPU-s for the suite, against 44). The
// benchmark takes the browser itself ("chromium"), as users run it, and so
// does a test of what only the browser does (it looks for a site's icon).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { inflateSync } from "node:zlib";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

export const PAGE = process.env.MERONG_HTML;
// The browser the tests drive: "chrome" (the headless shell) or "firefox".
export const BROWSER = process.env.MERONG_BROWSER || "chrome";
export const GREETING = { ko: "당신은...", en: "´ç½ÅÀº..." };

// The Windows console's colours, as the page draws them.
export const COLOURS = {
  black: [0x0c, 0x0c, 0x0c], blue: [0x00, 0x37, 0xda], green: [0x13, 0xa1, 0x0e],
  "dark yellow": [0xc1, 0x9c, 0x00], "bright white": [0xf2, 0xf2, 0xf2],
  // The console's own text (the page's words before the program runs), and
  // a box's face.
  grey: [0xcc, 0xcc, 0xcc], white: [0xff, 0xff, 0xff],
};

const CHROMIUM = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--disable-features=Translate"];

// Chromium's two: its headless shell, for the tests, and the browser.
const CHROMIUMS = {
  chrome: { executablePath: "/usr/bin/chromium-headless-shell", headless: "shell" },
  chromium: { executablePath: "/usr/bin/chromium", headless: true },
};

// Bounds every wait: nothing here may hang.
export const TIMEOUT = 20000;

// Whether the page says the program cannot start: its words on screen.
function saying() {
  const said = document.getElementById("cannot-start");
  return !!(said && said.getClientRects().length && getComputedStyle(said).visibility !== "hidden");
}

// Notes, from before the page's own script runs, when each box comes and
// goes (by the page's clock), and when the page was handed the key last
// pressed before it; and
// whether the page ever showed that the program cannot start, looked at on
// each change of the page until it has loaded, and once more then. (Only a
// change of the page can show it or hide it; a look on each frame would
// keep the browser drawing frames meanwhile.)
function watch(saying) {
  window.__boxes = [];
  window.__saidCannotStart = false;
  let loaded = false, key;
  const look = () => { if (saying()) window.__saidCannotStart = true; };
  addEventListener("keydown", () => { key = performance.now(); }, true);
  addEventListener("load", () => setTimeout(() => { look(); loaded = true; }));
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes)
        if (node.nodeName === "DIALOG") {
          // In the page now; on the screen with the next frame.
          const box = { shown: performance.now(), key };
          window.__boxes.push(box);
          requestAnimationFrame(() => { box.painted = performance.now(); });
        }
      for (const node of change.removedNodes)
        if (node.nodeName === "DIALOG") window.__boxes[window.__boxes.length - 1].gone = performance.now();
    }
    if (!loaded) look();
  }).observe(document, { childList: true, subtree: true, attributes: true });
}

// Whether the page says, now, that the program cannot start.
export async function saysCannotStart(page) {
  return page.evaluate(saying);
}

// The strictest policy the page runs under: its script and its program,
// and nothing else, not even a style or an image.
export const STRICT = "default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'none'";

// The page served over http on this machine, as a web server would, with
// the Content-Security-Policy header given (or none); { url, requests,
// close, release }, where requests are the paths asked for, in order. Over
// a slow link, if asked: `piece` bytes every `every` milliseconds; or held
// just before the text `holdAt`, until release().
export async function serve(policy, { piece, every, holdAt } = {}) {
  const page = readFileSync(PAGE);
  const requests = [];
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  const server = createServer((request, response) => {
    requests.push(request.url);
    const headers = { "Content-Type": "text/html; charset=utf-8" };
    if (policy) headers["Content-Security-Policy"] = policy;
    if (request.url.split("?")[0] !== "/merong.html") {
      response.writeHead(404).end();
      return;
    }
    if (holdAt) {
      const at = page.indexOf(holdAt);
      if (at < 0) throw new Error(`${holdAt} is not in the page`);
      response.writeHead(200, headers);
      response.write(page.subarray(0, at));
      released.then(() => response.end(page.subarray(at)));
      return;
    }
    if (!piece) {
      response.writeHead(200, headers).end(page);
      return;
    }
    response.writeHead(200, headers);
    let sent = 0;
    const send = () => {
      if (response.destroyed) return;
      response.write(page.subarray(sent, sent + piece));
      sent += piece;
      if (sent < page.length) setTimeout(send, every);
      else response.end();
    };
    send();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/merong.html`, requests, release,
    close: () => { release(); return new Promise((resolve) => server.close(resolve)); } };
}

// The language each browser is launched in, as its user would set it; a
// page in another is given it through the browser's own emulation of a
// language (navigator.languages, and what the page's Intl takes for its own).
const LANGUAGE = "ko-KR";

// The browsers launched so far: one of each, and language. A launch takes
// seconds; a fresh context in a running browser, with its page, more than
// a second of the processor in Chromium, and showing the page again in it,
// in another language, a quarter of that.
const browsers = new Map();

export function launch(browser, language = LANGUAGE) {
  const key = `${browser} ${language}`;
  if (!browsers.has(key))
    browsers.set(key, puppeteer.launch(browser === "firefox"
      // (Firefox turns JavaScript off only in its preferences, which its
      // remote protocol may set, as a user would in about:config; and it
      // starts no process ahead for the next tab: here they come one at a
      // time, seconds apart.)
      ? { browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true,
          args: ["--remote-allow-system-access"],
          extraPrefsFirefox: { "intl.accept_languages": language, "dom.ipc.processPrelaunch.enabled": false } }
      : { ...CHROMIUMS[browser], args: [...CHROMIUM, `--accept-lang=${language}`] }));
  return browsers.get(key);
}

// Sets Firefox's preference `name` to the boolean `value`, for the pages
// shown from then on.
async function setFirefoxPreference(launched, name, value) {
  const tree = await launched.connection.send("browsingContext.getTree", { "moz:scope": "chrome" });
  const pref = JSON.stringify(name);
  const { result } = await launched.connection.send("script.evaluate", {
    expression: `Services.prefs.setBoolPref(${pref}, ${value}); Services.prefs.getBoolPref(${pref})`,
    target: { context: tree.result.contexts[0].context }, awaitPromise: false });
  if (result.type !== "success" || result.result.value !== value)
    throw new Error(`${name} not set: ${JSON.stringify(result)}`);
}

// Closes every browser launched: once the process's tests are over.
export async function closeBrowsers() {
  const all = [...browsers.values()];
  browsers.clear();
  await Promise.all(all.map(async (launched) => (await launched).close()));
}

// A page in a browser (`browser`: "chrome", Chromium's headless shell;
// "chromium", the browser; "firefox") whose language is `language`, in a
// context of its own (nothing kept from another test's page), showing the
// page (with `query`) from disk or from `url`, 800x500 with a mouse, or as
// `viewport` says; with JavaScript on, unless said otherwise. Everything
// that goes wrong in the page is kept in `problems`. `go(query, language)`
// shows the page again with another query, in the same context; in another
// language, if given. With `loaded` false, open() returns as soon as the
// page is there, still loading, and `loading` is the rest of its load.
export async function open({ language = LANGUAGE, query = "", browser = "chrome", path = PAGE, url,
  javascript = true, viewport = { width: 800, height: 500 }, loaded = true } = {}) {
  const launched = await launch(browser);
  const context = await launched.createBrowserContext();
  const page = await context.newPage();
  // (Firefox through WebDriver BiDi, for all of the context's pages;
  // Chromium through its DevTools protocol, for the page, where a locale
  // in force is cleared before another is set.)
  let client, speaking = LANGUAGE;
  const speak = async (to) => {
    if (to === speaking) return;
    if (browser === "firefox") {
      await launched.connection.send("emulation.setLocaleOverride",
        { locale: to, userContexts: [context.userContext.id] });
    } else {
      client = client || await page.createCDPSession();
      await client.send("Emulation.setUserAgentOverride",
        { userAgent: await launched.userAgent(), acceptLanguage: to });
      if (speaking !== LANGUAGE) await client.send("Emulation.setLocaleOverride", {});
      await client.send("Emulation.setLocaleOverride", { locale: to });
    }
    speaking = to;
  };
  await speak(language);
  const problems = [];
  url = url || pathToFileURL(path).href;
  let shown = url + query;
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warn") problems.push(`console: ${m.text()}`); });
  page.on("pageerror", (e) => problems.push(`error: ${e.message}`));
  page.on("request", (r) => {
    // The page itself, and what it carries (data: URLs): nothing else.
    if (r.url() !== shown && !r.url().startsWith("data:")) problems.push(`request: ${r.url()}`);
  });
  await page.setViewport(viewport);
  // (Firefox turns it off in its preferences, below.)
  if (!javascript && browser !== "firefox") await page.setJavaScriptEnabled(false);
  const go = async (again, to = speaking) => {
    await speak(to);
    shown = url + again;
    await page.goto(shown);
  };
  // Until the page shown is there, however far it has loaded.
  const arrive = async () => {
    const deadline = Date.now() + TIMEOUT;
    for (;;) {
      // (A page that goes meanwhile cannot be asked: asked again.)
      const at = await page.evaluate(() => location.href).catch(() => null);
      if (at === shown) return;
      if (Date.now() > deadline) throw new Error(`${shown} not there within ${TIMEOUT} ms`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  // (JavaScript off in Firefox for the whole browser, which shows one page
  // at a time here: on again once the page is closed.)
  const off = !javascript && browser === "firefox";
  const close = async () => {
    try {
      await context.close();
    } finally {
      if (off) await setFirefoxPreference(launched, "javascript.enabled", true);
    }
  };
  let loading;
  try {
    if (off) await setFirefoxPreference(launched, "javascript.enabled", false);
    await page.evaluateOnNewDocument(`(${watch})(${saying})`);
    loading = go(query);
    if (!loaded) {
      loading.catch(() => {});
      await arrive();
    } else {
      await loading;
    }
  } catch (e) {
    await close();
    throw e;
  }
  return { page, problems, go, close, loading };
}

// Runs fn on a page of the browser the tests drive, and closes it whatever
// happens; nothing may have gone wrong in the page meanwhile, unless it was
// meant to.
export async function onPage(options, fn, { problems = false } = {}) {
  const session = await open({ browser: BROWSER, ...options });
  try {
    await fn(session.page, session.go, session.loading);
    if (!problems) assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
  }
}

// Holds each of the program's pauses (its sleeps: timers of a second or
// more) once it is over, until the test lets it go: a screenshot that a busy
// machine makes slowly cannot miss a stage.
export async function holdPauses(page) {
  await page.evaluate(() => {
    const timer = window.setTimeout.bind(window);
    const held = [];
    let allowed = 0;
    window.setTimeout = (fn, ms, ...args) => (ms >= 1000
      ? timer(() => { if (allowed > 0) { allowed--; fn(...args); } else held.push(() => fn(...args)); }, ms)
      : timer(fn, ms, ...args));
    window.__letPauseGo = () => { const next = held.shift(); if (next) timer(next, 0); else allowed++; };
  });
}

// Lets the pause held (or the next one, when it is over) go.
export async function letPauseGo(page) {
  await page.evaluate(() => window.__letPauseGo());
}

// Waits for the count-th box; returns what it shows and how it is made.
export async function box(page, count) {
  // Looked at once and then on each change of the page, in one round trip:
  // a look on each frame would keep the browser drawing frames, and a round
  // trip for each look costs Firefox's remote protocol tens of milliseconds.
  const shown = page.evaluate((n) => new Promise((resolve) => {
    const read = () => {
      const dialog = document.querySelector("dialog[open]");
      if (window.__boxes.length < n || !dialog) return false;
      const label = document.getElementById(dialog.getAttribute("aria-labelledby"));
      const buttons = [...dialog.querySelectorAll("button")];
      resolve({
        name: label && label.textContent, caption: dialog.querySelector(".caption").textContent,
        text: dialog.querySelector(".text").textContent, buttons: buttons.map((b) => b.textContent),
        focused: document.activeElement && document.activeElement.textContent,
        modal: dialog.matches(":modal"),
      });
      return true;
    };
    if (read()) return;
    const changes = new MutationObserver(() => { if (read()) changes.disconnect(); });
    changes.observe(document, { childList: true, subtree: true, attributes: true });
  }), count);
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`box ${count}: none within ${TIMEOUT} ms`)), TIMEOUT);
  });
  try {
    return await Promise.race([shown, late]);
  } finally {
    clearTimeout(timer);
  }
}

// Dismisses the box that is up: a key, or a click on OK or on the close mark.
export async function dismiss(page, how) {
  if (how === "click OK" || how === "close") {
    await page.click(how === "click OK" ? "dialog[open] .ok" : "dialog[open] .close");
  } else {
    // (The space bar by its character, which both browsers know.)
    await page.keyboard.press(how === "Space" ? " " : how);
  }
}

export async function timeline(page) {
  return page.evaluate(() => window.__boxes);
}

// The console's text, and its colours as the page computes them.
export async function console_(page) {
  return page.evaluate(() => {
    const console = document.getElementById("console");
    return { text: console.textContent, background: getComputedStyle(console).backgroundColor,
      spans: [...console.children].map((s) => ({ text: s.textContent, color: getComputedStyle(s).color,
        background: getComputedStyle(s).backgroundColor })) };
  });
}

export function rgb([r, g, b]) {
  return `rgb(${r}, ${g}, ${b})`;
}

// A screenshot as pixels, of the whole view or of the rectangle `clip`:
// { width, height, at(x, y) -> [r, g, b] }.
export async function pixels(page, clip) {
  return decodePng(Buffer.from(await page.screenshot({ type: "png", ...(clip && { clip }) })));
}

// The share of pixels in a rectangle that have a colour.
export function share(image, colour, { x = 0, y = 0, width = image.width, height = image.height } = {}) {
  let hits = 0;
  for (let j = y; j < y + height; j++)
    for (let i = x; i < x + width; i++) {
      const p = image.at(i, j);
      if (p.every((v, k) => Math.abs(v - colour[k]) <= 2)) hits++;
    }
  return hits / (width * height);
}

// PNG, as a browser writes it: 8 bits a sample, RGB or RGBA, not interlaced.
function decodePng(png) {
  let width, height, channels, data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString("ascii", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error("unexpected PNG");
      channels = { 2: 3, 6: 4 }[body[9]];
    } else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data)), stride = width * channels;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[y * stride + i - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? out[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      out[y * stride + i] = (row[i] + predictor) & 0xff;
    }
  }
  return { width, height, at: (x, y) => [...out.subarray((y * width + x) * channels, (y * width + x) * channels + 3)] };
}

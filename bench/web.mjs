// How fast merong.html shows its first box in Chromium and Firefox, beside a
// page of the same size that shows a <dialog> at once and does nothing
// else (the floor), and what the page weighs and holds. Markdown tables on
// standard output, and nothing else there; progress on standard error.
// Run from tests/web, where puppeteer-core is:
//   MERONG_HTML=.../merong.html node ../../bench/web.mjs [runs]
//
// The first box: each run in a browser of its own, newly launched, in
// English, the floor and the page in turns, so that a burst of load on
// this shared machine does not fall on one column; the median of the runs.
// Both pages are measured the same way, and nothing is put in them: the
// time is the page's own first contentful paint (from the start of its
// navigation, by its own clock), which is its first box, since nothing
// else in either page has content; the CPU time is that of the main thread
// of the process that shows the page, from the navigation's start to then
// (Linux's schedstat; a process started for the page counts from its start).
// Then, in runs of their own (the marks cost a little), where that time
// goes, by stage: each page's clock read, from the navigation's start, as
// the parser hands over the page's last script before its box (the
// program's), as the program's code is compiled and instantiated (the
// browser's WebAssembly constructors, wrapped), as the box is shown
// (showModal, wrapped) and as it is painted.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";
import { PAGE, TIMEOUT, box, closeBrowsers, dismiss, launch, open, timeline } from "../tests/web/browser.mjs";

const RUNS = Number(process.argv[2] || 11);
// The sequence (the stages, then ten boxes) takes seconds a run.
const SEQUENCE_RUNS = 3;
const BROWSERS = { chromium: "Chromium", firefox: "Firefox ESR" };
const GOALS = { chromium: 1.1, firefox: 1.1 };

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const say = (text) => process.stderr.write(`${text}\n`);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The main thread's CPU time so far (ms) of each process under `root`, by
// pid: its thread whose id is the process's.
function mainThreads(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // (Gone meanwhile.)
    }
  }
  const times = new Map();
  const walk = (pid) => {
    for (const child of children.get(pid) || []) {
      try {
        times.set(child, Number(readFileSync(`/proc/${child}/task/${child}/schedstat`, "utf8").split(" ")[0]) / 1e6);
      } catch {
        // (Gone meanwhile.)
      }
      walk(child);
    }
  };
  walk(root);
  return times;
}

// The process that shows the page: the one whose main thread works, far
// more than any other's, while the page is made to work for 60 ms.
async function pageProcess(page, root) {
  const before = mainThreads(root);
  await page.evaluate(() => {
    const end = performance.now() + 60;
    while (performance.now() < end);
  });
  const after = mainThreads(root);
  const worked = [...after].map(([pid, ms]) => [pid, ms - (before.get(pid) || 0)]).sort((a, b) => b[1] - a[1]);
  const [[pid, most], [, next] = [0, 0]] = worked;
  if (most < 15 || most < 3 * next)
    throw new Error(`no one process worked for the page (${most.toFixed(1)} ms, then ${next.toFixed(1)} ms)`);
  return pid;
}

// Until the browser's processes are done starting (their main threads
// took less than 2 ms in the last 100), or at most five seconds.
async function settle(root) {
  const deadline = Date.now() + 5000;
  for (let last = mainThreads(root); Date.now() < deadline;) {
    await sleep(100);
    const now = mainThreads(root);
    let worked = 0;
    for (const [pid, ms] of now) worked += ms - (last.get(pid) || 0);
    if (worked < 2) return;
    last = now;
  }
}

// When the page opened from `path` first painted something, on its clock.
async function firstPaint(page, path) {
  const deadline = Date.now() + TIMEOUT;
  for (;;) {
    const painted = await page.evaluate(() => performance.getEntriesByName("first-contentful-paint")[0]?.startTime);
    if (painted !== undefined) return painted;
    if (Date.now() > deadline) throw new Error(`${path}: nothing painted within ${TIMEOUT} ms`);
    await sleep(20);
  }
}

// One run: a new browser, once it is up (its own start-up would otherwise
// fall on the page), opens `path`; the first box's time and CPU time.
async function firstBox(browser, path) {
  const launched = await launch(browser, "en-US");
  try {
    const root = launched.process().pid;
    const page = await launched.newPage();
    await page.setViewport({ width: 800, height: 500 });
    await settle(root);
    const before = mainThreads(root);
    await page.goto(pathToFileURL(path).href);
    const painted = await firstPaint(page, path);
    const after = mainThreads(root);
    const pid = await pageProcess(page, root);
    if (!(await page.evaluate(() => !!document.querySelector("dialog[open]")))) throw new Error(`${path}: no box`);
    return { wall: painted, cpu: after.get(pid) - (before.get(pid) || 0) };
  } finally {
    await closeBrowsers();
  }
}

// Marks the stages of a page's first box on its own clock (window.__stages),
// from before the page's own script runs.
function markStages() {
  const stages = window.__stages = {};
  // (A mutation is told before the script inserted runs.)
  new MutationObserver((changes) => {
    for (const change of changes)
      for (const node of change.addedNodes) if (node.nodeName === "SCRIPT" && !stages.shown) stages.script = performance.now();
  }).observe(document, { childList: true, subtree: true });
  const timed = (name, Constructor) => new Proxy(Constructor, { construct(target, args) {
    const made = Reflect.construct(target, args);
    stages[name] = performance.now();
    return made;
  } });
  WebAssembly.Module = timed("compiled", WebAssembly.Module);
  WebAssembly.Instance = timed("instantiated", WebAssembly.Instance);
  const showModal = HTMLDialogElement.prototype.showModal;
  HTMLDialogElement.prototype.showModal = function () {
    showModal.call(this);
    if (!stages.shown) stages.shown = performance.now();
  };
}

// One run with the stages marked, in a new browser once it is up: the
// marks, and the first contentful paint.
async function stages(browser, path) {
  const launched = await launch(browser, "en-US");
  try {
    const page = await launched.newPage();
    await page.setViewport({ width: 800, height: 500 });
    await settle(launched.process().pid);
    await page.evaluateOnNewDocument(`(${markStages})()`);
    await page.goto(pathToFileURL(path).href);
    const painted = await firstPaint(page, path);
    return { ...(await page.evaluate(() => window.__stages)), painted };
  } finally {
    await closeBrowsers();
  }
}

// One run of the sequence, in a new browser: the stages, ten boxes after
// them, and what the program holds; and the first contentful paint, which
// must not come before the first box (nothing is shown before it).
async function sequence(browser, figures) {
  const session = await open({ language: "en-US", browser });
  try {
    const { page } = session;
    await box(page, 1);
    await dismiss(page, "Enter");
    await box(page, 2);
    for (let n = 3; n <= 12; n++) {
      await dismiss(page, "Enter");
      await box(page, n);
    }
    await page.waitForFunction(() => window.__boxes[11].painted, { timeout: TIMEOUT });
    const { painted, memory } = await page.evaluate(() => ({
      painted: performance.getEntriesByName("first-contentful-paint")[0]?.startTime,
      memory: wasmMemory.buffer.byteLength }));
    const boxes = await timeline(page);
    if (!(painted >= boxes[0].shown)) throw new Error(`${browser}: something painted (${painted} ms) before the first box`
      + ` (${boxes[0].shown.toFixed(1)} ms)`);
    figures.memory = memory;
    figures.stages.push(boxes[1].painted - boxes[0].gone);
    for (let n = 2; n < boxes.length; n++) {
      figures.next.push(boxes[n].shown - boxes[n].key);
      figures.frame.push(boxes[n].painted - boxes[n].key);
    }
  } finally {
    await session.close();
    await closeBrowsers();
  }
}

const html = readFileSync(PAGE);
// The floor: as many bytes to read before its script as the page has.
const folder = mkdtempSync(join(tmpdir(), "merong-floor-"));
const floorPage = join(folder, "floor.html");
const head = "<!DOCTYPE html><html><head><meta charset=utf-8><title>floor</title><!--";
const tail = "--></head><body><script>var d = document.createElement('dialog'); d.textContent = 'merong';" +
  " document.body.append(d); d.showModal();</script></body></html>";
writeFileSync(floorPage, head + " ".repeat(Math.max(0, html.length - head.length - tail.length)) + tail);

const versions = {}, first = {}, staged = {}, rest = {};
try {
  for (const browser of Object.keys(BROWSERS)) {
    const launched = await launch(browser, "en-US");
    versions[browser] = (await launched.version()).replace(/^[^/]*\//, "");
    await closeBrowsers();
    const page = { wall: [], cpu: [] }, floor = { wall: [], cpu: [] };
    for (let run = 1; run <= RUNS; run++) {
      say(`${BROWSERS[browser]}: first box, run ${run} of ${RUNS}`);
      for (const [path, into] of [[floorPage, floor], [PAGE, page]]) {
        const { wall, cpu } = await firstBox(browser, path);
        into.wall.push(wall);
        into.cpu.push(cpu);
      }
    }
    first[browser] = { page, floor };
    const marked = { page: [], floor: [] };
    for (let run = 1; run <= RUNS; run++) {
      say(`${BROWSERS[browser]}: the first box's stages, run ${run} of ${RUNS}`);
      for (const [path, into] of [[floorPage, marked.floor], [PAGE, marked.page]]) into.push(await stages(browser, path));
    }
    staged[browser] = marked;
    rest[browser] = { stages: [], next: [], frame: [] };
    for (let run = 1; run <= SEQUENCE_RUNS; run++) {
      say(`${BROWSERS[browser]}: the sequence, run ${run} of ${SEQUENCE_RUNS}`);
      await sequence(browser, rest[browser]);
    }
  }
} finally {
  rmSync(folder, { recursive: true });
}

let emscripten = "";
try {
  emscripten = execFileSync("emcc", ["--version"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] })
    .match(/\d+\.\d+\.\d+/)[0];
} catch {
  emscripten = "(not found)";
}
const system = readFileSync("/etc/os-release", "utf8").match(/^PRETTY_NAME="?([^"\n]*)/m)[1];

const ms = (v) => `${v.toFixed(1)} ms`;
const times = (v) => `${v.toFixed(2)}x`;
// A goal, marked where a figure misses it (as the table shows the figure).
const goal = (text, limit, ...shown) =>
  shown.some((figure) => parseFloat(figure) > limit) ? `${text} **missed**` : text;
const row = (cells) => `| ${cells.join(" | ")} |`;
function table(header, rows) {
  console.log(row(header));
  console.log(row(header.map((h, i) => (i ? "---:" : "---"))));
  for (const r of rows) console.log(row(r));
  console.log();
}

const order = Object.keys(BROWSERS);
table(["measured", "with"], [
  ["system", system],
  ...order.map((b) => [BROWSERS[b], versions[b]]),
  ["merong.html built by", `Emscripten ${emscripten}`],
  ["first box", `median of ${RUNS} runs, each in a newly launched browser, in English, page and floor in turns`],
  ["its stages", `median of ${RUNS} runs of their own, the same way, with the stages marked`],
  ["the rest", `median over ${SEQUENCE_RUNS} runs`],
]);

const cell = (b, f) => f(first[b]);
table(["first box on screen, from the page's opening (file://)", ...order.map((b) => BROWSERS[b])], [
  ["merong.html", ...order.map((b) => cell(b, (f) => ms(median(f.page.wall))))],
  ["floor: a page as large that shows a `<dialog>` at once", ...order.map((b) => cell(b, (f) => ms(median(f.floor.wall))))],
  ["merong.html / floor", ...order.map((b) => cell(b, (f) => times(median(f.page.wall) / median(f.floor.wall))))],
  ["goal", ...order.map((b) => cell(b, (f) => goal(`<= ${GOALS[b]}x`, GOALS[b],
    times(median(f.page.wall) / median(f.floor.wall)))))],
  ["main thread's CPU time, merong.html", ...order.map((b) => cell(b, (f) => ms(median(f.page.cpu))))],
  ["main thread's CPU time, floor", ...order.map((b) => cell(b, (f) => ms(median(f.floor.cpu))))],
  ["main thread's CPU time, merong.html - floor",
    ...order.map((b) => cell(b, (f) => ms(median(f.page.cpu) - median(f.floor.cpu))))],
]);

// A stage's time in a run: from one mark to the next (the floor has no
// program to compile or instantiate: its script goes from the parser's
// hand to its box).
const STAGES = [
  ["the page read, up to its program's script", (m) => m.script],
  ["the program's code decoded and compiled", (m) => (m.compiled === undefined ? undefined : m.compiled - m.script)],
  ["instantiated", (m) => (m.instantiated === undefined ? undefined : m.instantiated - m.compiled)],
  ["the program's first call, to its box shown (style and layout with it)",
    (m) => m.shown - (m.instantiated ?? m.script)],
  ["the first paint", (m) => m.painted - m.shown],
  ["in all", (m) => m.painted],
];
const stage = (runs, f) => {
  const values = runs.map(f).filter((v) => v !== undefined);
  return values.length ? median(values) : undefined;
};
const cellOf = (v) => (v === undefined ? "" : ms(v));
table(["first box, by stage (marked runs)", ...order.flatMap((b) => [`${BROWSERS[b]}: merong.html`, "floor",
  "above the floor"])], STAGES.map(([name, f]) => [name, ...order.flatMap((b) => {
  const page = stage(staged[b].page, f), floor = stage(staged[b].floor, f);
  return [cellOf(page), cellOf(floor), cellOf(page === undefined ? undefined : page - (floor ?? 0))];
})]));

// Each figure in each browser, and its goal: [text, limit], or none.
const figureRow = (label, shown, [text, limit] = ["", Infinity]) => [label, ...shown, goal(text, limit, ...shown)];
table(["figure", ...order.map((b) => BROWSERS[b]), "goal"], [
  figureRow("greeting dismissed -> first \"merong\" box on screen", order.map((b) => ms(median(rest[b].stages))),
    ["<= 6010 ms", 6010]),
  figureRow("key handed to a box -> next box in the page", order.map((b) => ms(median(rest[b].next))), ["<= 2 ms", 2]),
  figureRow("key handed to a box -> the frame that shows the next begins", order.map((b) => ms(median(rest[b].frame)))),
  figureRow("WebAssembly memory", order.map((b) => `${(rest[b].memory / 1048576).toFixed(2)} MiB`), ["<= 2 MiB", 2]),
]);

table(["merong.html", "size", "goal"], [
  figureRow("as built", [`${(html.length / 1024).toFixed(1)} KiB`], ["<= 48 KiB", 48]),
  figureRow("gzipped", [`${(gzipSync(html, { level: 9 }).length / 1024).toFixed(1)} KiB`]),
]);

// How fast merong.html shows its boxes in headless Chromium, by the page's
// own clock (from the moment the page is opened), and what it weighs,
// beside a page that shows a <dialog> at once and does nothing else. Each
// figure is the median of a few runs, each in a browser of its own, taken
// in rounds (the floor, then the page) so that a burst of load on this
// shared machine does not fall on one column. Run from tests/web, where
// puppeteer-core is.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { PAGE, box, closeBrowsers, dismiss, open, timeline } from "../tests/web/browser.mjs";

const RUNS = Number(process.argv[2] || 9);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One run: the first box on screen; with `sequence`, the stages and ten
// dismissals after it too.
async function once(path, sequence, figures) {
  const session = await open({ path, language: "en-US", browser: "chromium" });
  try {
    const { page } = session;
    await page.waitForFunction(() => window.__boxes.length && window.__boxes[0].painted);
    if (sequence) {
      await box(page, 1);
      await dismiss(page, "Enter");
      await box(page, 2);
      for (let n = 3; n <= 12; n++) {
        await dismiss(page, "Enter");
        await box(page, n);
      }
      await page.waitForFunction(() => window.__boxes[11].painted);
      figures.memory = await page.evaluate(() => wasmMemory.buffer.byteLength);
    }
    const boxes = await timeline(page);
    figures.first.push(boxes[0].painted);
    if (sequence) {
      figures.stages.push(boxes[1].painted - boxes[0].gone);
      for (let n = 2; n < boxes.length; n++) figures.next.push(boxes[n].painted - boxes[n - 1].gone);
    }
  } finally {
    // A new browser each run, as the figures say.
    await session.close();
    await closeBrowsers();
  }
}

const folder = mkdtempSync(join(tmpdir(), "merong-floor-"));
const floorPage = join(folder, "floor.html");
writeFileSync(floorPage, "<!DOCTYPE html><html><head><meta charset=utf-8><title>floor</title></head><body>" +
  "<script>var d = document.createElement('dialog'); d.textContent = 'merong'; document.body.append(d);" +
  " d.showModal();</script></body></html>");
const floor = { first: [] }, ours = { first: [], stages: [], next: [] };
for (let round = 0; round < RUNS; round++) {
  await once(floorPage, false, floor);
  await once(PAGE, true, ours);
}
rmSync(folder, { recursive: true });

const page = readFileSync(PAGE);
const ms = (v) => (v === undefined ? "" : `${v.toFixed(2)} ms`);
const first = median(ours.first), floorFirst = median(floor.first);
const rows = [
  ["page opened (file://) -> first box on screen", ms(first), ms(floorFirst), `${(first / floorFirst).toFixed(2)}x`,
    "<= 1.2x floor"],
  ["greeting dismissed -> first \"merong\" box", ms(median(ours.stages)), "", "", "<= 6010 ms"],
  ["dismissal -> next box on screen", ms(median(ours.next)), "", "", "<= 2 ms"],
  ["merong.html", `${(page.length / 1024).toFixed(1)} KiB`, "", "", "<= 48 KiB"],
  ["merong.html, gzipped", `${(gzipSync(page, { level: 9 }).length / 1024).toFixed(1)} KiB`, "", "", ""],
  ["WebAssembly memory", `${(ours.memory / 1048576).toFixed(2)} MiB`, "", "", "<= 2 MiB"],
];
console.log(`\nmerong.html in headless Chromium, in English, a new browser each run, median of ${RUNS} ` +
  "runs taken in rounds (by the page's clock);\nfloor: a page that shows a <dialog> at once and nothing else\n");
console.log("| figure                                       |          page |         floor | page / floor | goal |");
console.log("|----------------------------------------------|---------------|---------------|--------------|------|");
for (const [label, value, base, ratio, goal] of rows)
  console.log(`| ${label.padEnd(44)} | ${value.padStart(13)} | ${base.padStart(13)} | ${ratio.padStart(12)} | ${goal} |`);

// Times the studio's live preview as a user sees it: the showcase in headless Chromium,
// Fresnel's panel open, its glancing value changed N times at each preview width (one change
// after the other's whole preview). For each change it notes the time from the change to the
// reduced first picture and to the whole picture on the page, and the server's own render time
// of each (the module's work and the PNG's encoding; the rest is the panel's request, the
// transfer and the page). Prints the medians, the fastest and the slowest.
//   NODE_PATH=build/studio-browser/node_modules node scripts/studio-timing.js \
//     build/glimmerhost examples/showcase.json [N]
"use strict";
const path = require("path");
const {withStudio} = require(path.join(__dirname, "../tests/studio/start_studio.js"));

const [glimmerhost, scene, count = "21"] = process.argv.slice(2);
const Widths = ["320", "640"];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function summary(entries, what) {
  const ms = entries.map((t) => t.ms).sort((a, b) => a - b);
  return `${what}: median ${median(ms)} ms (fastest ${ms[0]}, slowest ${ms[ms.length - 1]}; ` +
         `server render median ${median(entries.map((t) => t.server))} ms)`;
}

async function main() {
  await withStudio(glimmerhost, scene, async (browser, address) => {
    const page = await browser.newPage();
    await page.setViewport({width: 1280, height: 800});
    await page.goto(address);
    await page.waitForFunction(() => /in \d+ ms/.test(document.getElementById("render-status").textContent),
                               {timeout: 60000});
    await page.click('button[aria-label="Panel of Glimmerkit_Fresnel"]');
    const glancing = 'input[aria-label="Glancing value (%):"]';
    await page.waitForSelector(glancing);
    const finished = () => page.$eval("#render-status", (s) => Number(s.dataset.finished || 0));
    const waitPast = (was) => page.waitForFunction((before) =>
      Number(document.getElementById("render-status").dataset.finished || 0) > before,
    {timeout: 60000}, was);
    for (const width of Widths) {
      const before = await finished();
      await page.select("#size", width);
      await waitPast(before);
      for (let i = 0; i < Number(count); ++i) {
        const was = await finished();
        await page.$eval(glancing, (input, v) => {
          input.value = v;
          input.dispatchEvent(new Event("input", {bubbles: true}));
        }, String(20 + (i % 2) * 60));
        await waitPast(was);
      }
    }
    const timings = await page.evaluate(() => window.studioTimings);
    for (const width of Widths) {
      const at = timings.filter((t) => t.width === Number(width));
      console.log(summary(at.filter((t) => t.first), `${width} wide, change to first picture`));
      console.log(summary(at.filter((t) => !t.first), `${width} wide, change to whole picture`));
    }
  });
}

main().catch((error) => {
  console.error(error.message || error);
  process.exit(1);
});

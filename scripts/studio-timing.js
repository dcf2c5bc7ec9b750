// Times the studio's live preview as a user sees it: the showcase in headless Chromium,
// Fresnel's panel open, its glancing value changed N times (one change after the other's
// preview), each time from the change to the new 320 x 180 preview on the page. Prints the
// median, the fastest and the slowest. Needs what scripts/studio-screenshot.js needs.
//   NODE_PATH=build/studio-browser/node_modules node scripts/studio-timing.js \
//     build/glimmerhost examples/showcase.json [N]
"use strict";
const path = require("path");
const {withStudio} = require(path.join(__dirname, "../tests/studio/start_studio.js"));

const [glimmerhost, scene, count = "21"] = process.argv.slice(2);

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
    for (let i = 0; i < Number(count); ++i) {
      const before = await page.$eval("#render-status", (s) => s.textContent);
      await page.$eval(glancing, (input, v) => {
        input.value = v;
        input.dispatchEvent(new Event("input", {bubbles: true}));
      }, String(20 + (i % 2) * 60));
      await page.waitForFunction((was) => {
        const said = document.getElementById("render-status").textContent;
        return said !== was && /after the change/.test(said);
      }, {timeout: 60000}, before);
    }
    const times = (await page.evaluate(() => window.studioTimings)).sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    console.log(`control change to preview, ${times.length} changes: median ${median} ms, ` +
                `fastest ${times[0]} ms, slowest ${times[times.length - 1]} ms`);
  });
}

main().catch((error) => {
  console.error(error.message || error);
  process.exit(1);
});

// Takes the pictures of the studio in docs/: the showcase with Fresnel's panel open and its
// glancing value changed (the preview already showing it, wiped with the picture before the
// change), in a window 1280 and 900 pixels wide. Needs Debian's chromium and puppeteer-core
// (scripts/test installs both; puppeteer-core in build/studio-browser).
//   NODE_PATH=build/studio-browser/node_modules node scripts/studio-screenshot.js \
//     build/glimmerhost examples/showcase.json docs
"use strict";
const path = require("path");
const {withStudio} = require(path.join(__dirname, "../tests/studio/start_studio.js"));

const [glimmerhost, scene, folder] = process.argv.slice(2);

const previewDone = () => /in \d+ ms/.test(document.getElementById("render-status").textContent);

async function picture(browser, address, width, file) {
  const page = await browser.newPage();
  await page.setViewport({width, height: 820});
  await page.goto(address);
  await page.waitForFunction(previewDone, {timeout: 60000});
  await page.click('button[aria-label="Panel of Glimmerkit_Fresnel"]');
  const glancing = 'input[aria-label="Glancing value (%):"]';
  await page.waitForSelector(glancing);
  await page.$eval(glancing, (input) => {
    input.value = "40";
    input.dispatchEvent(new Event("input", {bubbles: true}));
  });
  await page.waitForFunction(() => /after the change/.test(document.getElementById("render-status").textContent),
                             {timeout: 60000});
  // The wipe between the picture before the edit (A) and after it (B), its line dragged across
  // the Fresnel ball, and the cursor on the ball with its pixel read out below.
  await page.select("#compare", "wipe");
  const view = await (await page.$("#view")).boundingBox();
  const middle = view.y + view.height * 0.45;
  await page.mouse.move(view.x + view.width * 0.5, middle);
  await page.mouse.down();
  await page.mouse.move(view.x + view.width * 0.18, middle, {steps: 5});
  await page.mouse.up();
  await page.mouse.move(view.x + view.width * 0.2, view.y + view.height * 0.42);
  await page.screenshot({path: file});
  await page.close();
}

async function main() {
  await withStudio(glimmerhost, scene, async (browser, address) => {
    for (const width of [1280, 900]) {
      await picture(browser, address, width, path.join(folder, `studio-${width}.png`));
    }
  });
}

main().catch((error) => {
  console.error(error.message || error);
  process.exit(1);
});

// Takes the README's picture of the studio: the showcase with Fresnel's panel open and its
// glancing value being edited. Needs Debian's chromium and puppeteer-core (scripts/test
// installs both; puppeteer-core in build/studio-browser).
//   NODE_PATH=build/studio-browser/node_modules node scripts/studio-screenshot.js \
//     build/glimmerhost examples/showcase.json docs/studio.png
"use strict";
const path = require("path");
const {startStudio} = require(path.join(__dirname, "../tests/studio/start_studio.js"));
const puppeteer = require("puppeteer-core");

const [glimmerhost, scene, picture] = process.argv.slice(2);

async function main() {
  const {server, address: started} = startStudio(glimmerhost, scene);
  const address = await started;
  const browser = await puppeteer.launch({executablePath: "/usr/bin/chromium", headless: true,
                                          args: ["--no-sandbox", "--disable-gpu"]});
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 1280, height: 800});
    await page.goto(address);
    const done = () => /in \d+ ms/.test(document.getElementById("render-status").textContent);
    await page.waitForFunction(done, {timeout: 60000});
    await page.evaluate(() => {
      for (const row of document.querySelectorAll(".tool")) {
        if (row.querySelector("code").textContent === "Glimmerkit_Fresnel") {
          row.querySelector("button").click();
          return;
        }
      }
    });
    await page.waitForSelector("#controls .control");
    await page.evaluate(() => {
      for (const row of document.querySelectorAll("#controls .control")) {
        if (row.querySelector("label").textContent === "Glancing value (%):") {
          row.querySelector("input").value = "60";
        }
      }
    });
    await page.screenshot({path: picture});
  } finally {
    await browser.close();
    server.kill("SIGTERM");
  }
}

main().catch((error) => {
  console.error(error.message || error);
  process.exit(1);
});

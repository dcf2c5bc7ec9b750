// The studio page in headless Chromium: the first preview arrives, Fresnel's panel opens from
// the scene list, an edit and OK bring a new preview and the tool's new records, and Save
// writes them. Exits 77 (skipped) when puppeteer-core or Chromium is missing or will not start.
//   node studio_page_browser.js GLIMMERHOST FIXTURE_SCENE
"use strict";
const {startStudio} = require("./start_studio.js");
const fs = require("fs");
const os = require("os");
const path = require("path");

const Skipped = 77;
const [glimmerhost, fixture] = process.argv.slice(2);

function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(Skipped);
}

let puppeteer;
try {
  puppeteer = require("puppeteer-core");
} catch (error) {
  skip("puppeteer-core is not installed (scripts/test installs it)");
}
const chromium = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find((p) => fs.existsSync(p));
if (!chromium) skip("no Chromium (scripts/test installs Debian's chromium)");

function check(condition, what) {
  if (!condition) throw new Error(`failed: ${what}`);
}

// The preview's PNG bytes as one string, to tell two pictures apart.
const previewBytes = async (page) => page.$eval("#render", async (img) =>
  Array.from(new Uint8Array(await (await fetch(img.src)).arrayBuffer())).join(","));

const previewDone = () => /in \d+ ms/.test(document.getElementById("render-status").textContent);

async function playThePage(page, address, scene) {
  await page.goto(address);
  await page.waitForFunction(previewDone, {timeout: 60000});
  const firstPreview = await page.$eval("#render", (img) => img.src);
  const firstBytes = await previewBytes(page);
  check((await page.content()).includes("comments are not kept"), "the page says comments go");

  // Fresnel's panel from the scene list.
  await page.evaluate(() => {
    for (const row of document.querySelectorAll(".tool")) {
      if (row.querySelector("code").textContent === "Glimmerkit_Fresnel") row.querySelector("button").click();
    }
  });
  await page.waitForSelector("#controls .control");
  const shown = await page.evaluate(() => {
    for (const row of document.querySelectorAll("#controls .control")) {
      if (row.querySelector("label").textContent !== "Glancing value (%):") continue;
      const input = row.querySelector("input");
      const before = input.value;
      input.value = "60";
      input.dispatchEvent(new Event("change"));
      return before;
    }
    return null;
  });
  check(shown === "100", `the panel shows the record's glancing value 100 (got ${shown})`);

  // OK: a new preview, and the records the panel saved.
  await page.click("#ok");
  await page.waitForFunction((before) => document.getElementById("render").src !== before &&
                             /in \d+ ms/.test(document.getElementById("render-status").textContent),
                             {timeout: 60000}, firstPreview);
  check((await previewBytes(page)) !== firstBytes, "the preview shows a different picture");
  const outline = await page.evaluate(async () => (await fetch("/api/scene", {
    headers: {"X-Studio-Token": document.querySelector('meta[name="studio-token"]').content},
  })).json());
  const records = outline.items[0].surfaces[0].tools[0].records;
  check(records[0] === "60 20 0 0 0 0 4 0 100", `OK keeps the new records (got ${records})`);

  await page.click("#save");
  await page.waitForFunction(() => /^saved /.test(document.getElementById("save-status").textContent),
                             {timeout: 30000});
  check(fs.readFileSync(scene, "utf8").includes("60 20 0 0 0 0 4 0 100"), "Save writes the records");

  // A command from the list: the About box's panel opens with its documentation button.
  await page.evaluate(() => {
    for (const row of document.querySelectorAll(".tool")) {
      if (row.querySelector("code").textContent === "Glimmerkit_AboutBox") row.querySelector("button").click();
    }
  });
  await page.waitForFunction(() => /Glimmerkit_AboutBox/.test(document.getElementById("panel-title").textContent),
                             {timeout: 30000});
  const buttons = await page.$$eval("#controls button", (all) => all.map((b) => b.textContent));
  check(buttons.includes("Online Documentation"), `the About box shows its button (got ${buttons})`);
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "studio_page_"));
  const scene = path.join(folder, "scene.json");
  fs.copyFileSync(fixture, scene);
  const {server, address} = startStudio(glimmerhost, scene);
  let browser;
  try {
    const url = await address;
    try {
      browser = await puppeteer.launch({executablePath: chromium, headless: true,
                                        args: ["--no-sandbox", "--disable-gpu"]});
    } catch (error) {
      console.log(`SKIPPED: Chromium does not start: ${error.message.split("\n")[0]}`);
      process.exitCode = Skipped;
      return;
    }
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
    await playThePage(page, url, scene);
    check(errors.length === 0, `the page runs without errors: ${errors.join("; ")}`);
    console.log("studio page: preview, panel edit, OK, new preview and save all work");
  } finally {
    if (browser) await browser.close();
    server.kill("SIGTERM");
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error(error.message || error);
  process.exit(1);
});

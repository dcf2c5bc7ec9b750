// The studio page in headless Chromium, as a user works with it: a control's change shows in
// the preview without OK, Cancel (Esc) restores the picture, OK (Enter) keeps the records,
// undo and redo step through them, Save writes them and a reload shows what was saved; the
// before/after toggle; a tool removed while its panel is open; a panel edited while a long
// render runs; the page at 900 pixels; a tall panel at a whole number of screen pixels, which
// scrolls inside its column; a command's live readouts and another's panel; the page noticing
// that the server stopped; values a control cannot hold refused; a drag that renders while it
// moves; frames scrubbed and played; unsaved edits kept over a SIGTERM. Every wait names
// its step and waits for the page's own sign that the step is done (a preview that ended, a
// picture that changed), never for text that an earlier step may have left the same; one that
// runs out says which step waited and what the page showed. Exits 77 (skipped) when
// puppeteer-core or Chromium is missing or will not start, 1 under CI=true.
//   node studio_page_browser.js GLIMMERHOST FIXTURE_SCENE
"use strict";
const {startStudio} = require("./start_studio.js");
const fs = require("fs");
const os = require("os");
const path = require("path");

const Skipped = 77;
const [glimmerhost, fixture] = process.argv.slice(2);
// The fixture's Fresnel record (glancing 100, face on 20) and the same with glancing 60.
const FixtureRecord = "100 20 0 0 0 0 4 0 100";
const TunedRecord = "60 20 0 0 0 0 4 0 100";
const Glancing = 'input[aria-label="Glancing value (%):"]';

// Under CI a missing tool is a failure, not a skip.
function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(process.env.CI === "true" ? 1 : Skipped);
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

// The preview's pixels, to tell two pictures apart.
const previewPixels = (page) => page.$eval("#render", (canvas) => canvas.toDataURL());
// How many previews have ended so far (the page counts them).
const finished = (page) => page.$eval("#render-status", (s) => Number(s.dataset.finished || 0));

// Waits, polling every 100 ms, until condition(...args) holds in the page; when it does not
// within the time, fails naming the step and what the page showed then.
async function waitFor(page, step, condition, timeout, ...args) {
  const start = Date.now();
  try {
    return await page.waitForFunction(condition, {timeout, polling: 100}, ...args);
  } catch (error) {
    if (error.name !== "TimeoutError") throw error;
    const shown = await page.evaluate(() => {
      const text = (id) => document.getElementById(id).textContent;
      return {preview: text("render-status"), finished: text("render-status") &&
              document.getElementById("render-status").dataset.finished,
              panel: text("panel-title"), messages: text("messages")};
    }).catch((why) => `(the page did not answer: ${why.message})`);
    throw new Error(`step "${step}" waited ${Date.now() - start} ms in vain; the page showed ` +
                    JSON.stringify(shown));
  }
}

const waitForSelector = (page, step, selector) =>
  waitFor(page, step, (s) => document.querySelector(s) !== null, 30000, selector);

// Waits for the preview that an action started: more previews ended than the `since` counted
// before it, and the status line matches pattern.
async function previewFinished(page, step, pattern, since) {
  await waitFor(page, step, (source, before) => {
    const said = document.getElementById("render-status");
    return Number(said.dataset.finished || 0) > before && new RegExp(source).test(said.textContent);
  }, 60000, pattern.source, since);
}

// Pictures from `glimmerhost render` of the page's scene at the preview's size and frame 0:
// what the viewer must show. Extra words tune a tool as the panel's command line does.
function renderedPixels(page, scene, name, ...words) {
  const file = path.join(path.dirname(scene), `${name}.png`);
  const run = require("child_process").spawnSync(glimmerhost, ["render", scene, "-o", file, "--frame", "0",
    "--size", "64x48", "--quiet", ...words], {encoding: "utf8"});
  check(run.status === 0, `glimmerhost render ${words.join(" ")}: ${run.stderr}`);
  return pngPixels(page, file);
}

// A PNG file's pixels, decoded by the page's browser.
function pngPixels(page, file) {
  const url = `data:image/png;base64,${fs.readFileSync(file).toString("base64")}`;
  return page.evaluate(async (source) => {
    const image = new Image();
    image.src = source;
    await image.decode();
    const canvas = Object.assign(document.createElement("canvas"), {width: image.width, height: image.height});
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    return {width: image.width, data: [...context.getImageData(0, 0, image.width, image.height).data]};
  }, url);
}
const pixelOf = (picture, x, y) => picture.data.slice(4 * (y * picture.width + x), 4 * (y * picture.width + x) + 4);

// The viewer's place: picture pixel (px, py) covers x + zoom * px to x + zoom * (px + 1) in CSS
// pixels of #view, whose box is at left, top on the page.
const viewOf = (page) => page.$eval("#view", (v) => {
  const box = v.getBoundingClientRect();
  return {zoom: Number(v.dataset.zoom), x: Number(v.dataset.x), y: Number(v.dataset.y),
          left: box.left, top: box.top, width: box.width, height: box.height};
});
const screenOf = (view, px, py) => ({x: view.left + view.x + view.zoom * (px + 0.5),
                                     y: view.top + view.y + view.zoom * (py + 0.5)});
// The RGBA the view shows at the middle of picture pixel (px, py).
const shownAt = (page, px, py) => page.$eval("#view", (v, x, y) => {
  const z = Number(v.dataset.zoom);
  const s = window.devicePixelRatio;
  const at = (o, p) => Math.floor((o + z * (p + 0.5)) * s);
  return [...v.getContext("2d").getImageData(at(Number(v.dataset.x), x), at(Number(v.dataset.y), y), 1, 1).data];
}, px, py);
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const readout = (page) => page.$eval("#readout", (r) => r.textContent);
const rgbaText = (p) => `R ${p[0]} G ${p[1]} B ${p[2]} A ${p[3]}`;
const choose = (page, selector, value) => page.$eval(selector, (select, v) => {
  select.value = v;
  select.dispatchEvent(new Event("change", {bubbles: true}));
}, value);

async function sceneTool(page, place) {
  const outline = await page.evaluate(async () => (await fetch("/api/scene", {
    headers: {"X-Studio-Token": document.querySelector('meta[name="studio-token"]').content},
  })).json());
  const all = [...outline.filters.tools];
  for (const item of outline.items) for (const s of item.surfaces || []) all.push(...s.tools);
  return {tool: all.find((t) => t.place === place), outline};
}

// Clicks the button of that accessible name once it is there (the scene list is redrawn after
// every edit, so a button found earlier may be gone).
async function press(page, label) {
  await waitFor(page, `press "${label}"`, (name) => {
    const button = document.querySelector(`button[aria-label="${name}"]`);
    if (!button || button.disabled) return false;
    button.click();
    return true;
  }, 30000, label);
}

// Types a value into a field, as the user does.
const type = (page, selector, value) => page.$eval(selector, (input, v) => {
  input.value = v;
  input.dispatchEvent(new Event("input", {bubbles: true}));
}, value);

async function setGlancing(page, value) {
  const before = await finished(page);
  await type(page, Glancing, value);
  await previewFinished(page, `the preview of glancing ${value}`, /after the change/, before);
}

async function openFresnel(page) {
  await press(page, "Panel of Glimmerkit_Fresnel");
  await waitForSelector(page, "the Fresnel panel opens", Glancing);
}

// The viewer on the scene's first preview (64 x 48, the scene's own size: the window has more
// room): it fills its room fitted, reads out the pixel under the cursor as `glimmerhost render`
// made it, zooms about the cursor, shows 1:1, pans, fits again, and shows each channel as grey.
async function viewer(page, scene) {
  const rendered = await renderedPixels(page, scene, "as_rendered");
  check(await page.$eval("#render", (c) => `${c.width}x${c.height}`) === "64x48",
        "a preview sized to the window stops at the scene's own size");
  let view = await viewOf(page);
  const fitted = Math.min(view.width / 64, view.height / 48);
  check(view.width > 1280 * 0.4 && Math.abs(view.zoom - fitted) < 1e-9,
        `the view takes the room and fits the picture (${JSON.stringify(view)})`);

  // The readout, at the ball's middle and in a corner.
  for (const [px, py] of [[32, 24], [1, 46]]) {
    const at = screenOf(view, px, py);
    await page.mouse.move(at.x, at.y);
    const said = await readout(page);
    check(said.startsWith(`x ${px}  y ${py}   ${rgbaText(pixelOf(rendered, px, py))}`),
          `the readout at ${px}, ${py} shows the rendered pixel ${pixelOf(rendered, px, py)} (got "${said}")`);
  }

  // The wheel zooms about the cursor: 250 units up doubles the zoom, the pixel stays under it.
  const under = screenOf(view, 40, 20);
  await page.mouse.move(under.x, under.y);
  await page.mouse.wheel({deltaY: -250});
  const zoomed = await viewOf(page);
  const still = screenOf(zoomed, 40, 20);
  check(Math.abs(zoomed.zoom - 2 * view.zoom) < 1e-9 && Math.abs(still.x - under.x) <= zoomed.zoom / 2 &&
        Math.abs(still.y - under.y) <= zoomed.zoom / 2, `the wheel zooms about the cursor (${JSON.stringify(zoomed)})`);
  check((await readout(page)).startsWith("x 40  y 20 "), "the readout follows the zoom");

  // 1:1, a drag that pans by what it moved, and Fit again.
  await page.click("#one-to-one");
  view = await viewOf(page);
  check(view.zoom === 1, `1:1 shows a picture pixel on a screen pixel (${view.zoom})`);
  const from = screenOf(view, 10, 10);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 30, from.y + 20, {steps: 3});
  await page.mouse.up();
  const panned = await viewOf(page);
  check(panned.x === view.x + 30 && panned.y === view.y + 20, `a drag pans (${JSON.stringify(panned)})`);
  await page.click("#fit");
  view = await viewOf(page);
  check(Math.abs(view.zoom - fitted) < 1e-9, "Fit fits again");

  // Each channel as grey, luminance by Rec. 709's weights; RGB as it is.
  const [r, g, b, a] = pixelOf(rendered, 32, 24);
  const luminance = Math.round(0.2126 * r + 0.7152 * g + 0.0722 * b);
  for (const [channel, shown] of [["r", r], ["g", g], ["b", b], ["a", a], ["luminance", luminance]]) {
    await choose(page, "#channel", channel);
    const got = await shownAt(page, 32, 24);
    check(same(got, [shown, shown, shown, 255]), `the ${channel} view shows ${shown} as grey (got ${got})`);
  }
  await choose(page, "#channel", "rgb");
  check(same(await shownAt(page, 32, 24), [r, g, b, a]), "the RGB view shows the pixel itself");
}

// A and B with no new render: the panel's opening pinned the picture before its edits as A;
// B is glancing 60. Both are checked against `glimmerhost render` of each: the count of pixels
// that differ, Before (A alone and back), the wipe on each side of its dragged line, and the
// difference view. The panel's left edge stays put whatever the status lines say.
async function compareAB(page, scene) {
  const A = await renderedPixels(page, scene, "before_edits");
  const B = await renderedPixels(page, scene, "glancing_60", "--server", "Glimmerkit_Fresnel",
    "--object", "Ball", "--surface", "Default", "--set", "Glancing value (%)=60");
  const differing = [];
  for (let i = 0; i < A.data.length; i += 4) {
    if (A.data.slice(i, i + 4).some((v, c) => v !== B.data[i + c])) differing.push([(i / 4) % 64, Math.floor(i / 256)]);
  }
  check(differing.length > 0, "glancing 60 changes the picture");
  const said = await page.$eval("#compare-status", (s) => s.dataset.differ);
  check(said === String(differing.length), `the page counts ${differing.length} pixels that differ (got ${said})`);

  const previews = await finished(page);
  const panelLeft = () => page.$eval("#panel", (p) => p.getBoundingClientRect().left);
  const left = await panelLeft();
  const noRender = async (what) => check(await finished(page) === previews &&
    await page.$eval("#stop", (b) => b.disabled), `${what} shows pictures already made, with no render`);
  const [px, py] = differing[Math.floor(differing.length / 2)];
  await page.click("#before-after");
  check(same(await shownAt(page, px, py), pixelOf(A, px, py)), `Before shows A at ${px}, ${py}`);
  await page.click("#before-after");
  check(same(await shownAt(page, px, py), pixelOf(B, px, py)), "Before again shows B");
  await noRender("Before");

  // The wipe's line dragged to column px: A left of it, B from it on.
  await choose(page, "#compare", "wipe");
  const view = await viewOf(page);
  const line = view.left + view.x + view.zoom * 32;  // the line starts halfway
  const top = view.top + view.height / 2;
  await page.mouse.move(line, top);
  await page.mouse.down();
  await page.mouse.move(view.left + view.x + view.zoom * px, top, {steps: 4});
  await page.mouse.up();
  const sideOf = ([x]) => x < px ? ["A", A] : ["B", B];
  const leftOf = differing.find(([x]) => x < px);
  for (const [x, y] of [leftOf, [px, py]].filter(Boolean)) {
    const [name, picture] = sideOf([x]);
    check(same(await shownAt(page, x, y), pixelOf(picture, x, y)), `the wipe shows ${name} at ${x}, ${y}`);
  }
  // The difference view: |A - B| in each colour channel.
  await choose(page, "#compare", "difference");
  const d = pixelOf(A, px, py).map((v, c) => c < 3 ? Math.abs(v - pixelOf(B, px, py)[c]) : 255);
  check(same(await shownAt(page, px, py), d), `the difference view shows ${d} at ${px}, ${py}`);
  await choose(page, "#compare", "b");
  await noRender("The wipe and the difference");
  check(await panelLeft() === left, "the panel's left edge stays where it was");
}

// The command line the panel offers, pasted into a shell in another folder, renders the
// preview's picture.
async function pastedCommandLine(page, scene) {
  const text = await page.$eval("#settings-text", (pre) => pre.textContent);
  const line = text.slice(text.lastIndexOf("\n") + 1);
  check(line.startsWith("glimmerhost render "), `the panel offers a command line (got ${line})`);
  const elsewhere = fs.mkdtempSync(path.join(path.dirname(scene), "pasted_"));
  const env = {...process.env, PATH: `${path.dirname(glimmerhost)}:${process.env.PATH}`};
  const run = require("child_process").spawnSync("bash", ["-c", line], {cwd: elsewhere, env, encoding: "utf8"});
  check(run.status === 0, `the pasted command line runs: ${run.stderr}`);
  const pasted = await pngPixels(page, path.join(elsewhere, "preview.png"));
  const shown = await page.$eval("#render", (canvas) => ({width: canvas.width,
    data: [...canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data]}));
  check(same(pasted, shown), "the pasted command line renders the preview's picture");
}

async function tuneCancelKeepUndoSave(page, scene) {
  const first = await previewPixels(page);
  await openFresnel(page);
  check(await page.$eval(Glancing, (i) => i.value) === "100", "the panel shows the record's glancing value");

  // A change shows at once; the scene keeps its records.
  await setGlancing(page, "60");
  const tuned = await previewPixels(page);
  check(tuned !== first, "the preview follows the control without OK");
  check((await sceneTool(page, "/objects/0/surfaces/0/shaders/0")).tool.records[0] === FixtureRecord,
        "the scene keeps its records until OK");
  // The same values as named settings, for a scene file and for --set.
  const named = await page.$eval("#settings-text", (pre) => pre.textContent);
  check(named.includes('"Glancing value (%)": 60') && named.includes('"Channel to effect": "Reflectivity"') &&
        named.includes("--set 'Glancing value (%)=60'"), `the settings by name (got ${named})`);

  await pastedCommandLine(page, scene);
  await compareAB(page, scene);

  // Esc cancels: the picture from before the panel opened.
  let before = await finished(page);
  await page.keyboard.press("Escape");
  await previewFinished(page, "the preview after Cancel", /in \d+ ms/, before);
  check(await page.$(Glancing) === null, "Esc closes the panel");
  check(await previewPixels(page) === first, "Cancel restores the preview");

  // Enter is OK: the records are kept, and the scene is marked unsaved.
  await openFresnel(page);
  await setGlancing(page, "60");
  await page.focus(Glancing);
  before = await finished(page);
  await page.keyboard.press("Enter");
  await previewFinished(page, "the preview after OK", /in \d+ ms/, before);
  const place = "/objects/0/surfaces/0/shaders/0";
  check((await sceneTool(page, place)).tool.records[0] === TunedRecord, "OK keeps the records");
  check(await page.$eval("#unsaved", (u) => !u.hidden), "the scene is marked unsaved");
  check(await previewPixels(page) === tuned, "the kept records render as previewed");

  // Undo and redo from the keyboard.
  await page.click("body");
  await page.keyboard.down("Control");
  await page.keyboard.press("z");
  await page.keyboard.up("Control");
  await waitFor(page, "Ctrl-Z undoes", () => !document.getElementById("redo").disabled, 30000);
  check((await sceneTool(page, place)).tool.records[0] === FixtureRecord, "Ctrl-Z undoes OK");
  await page.keyboard.down("Control");
  await page.keyboard.down("Shift");
  await page.keyboard.press("z");
  await page.keyboard.up("Shift");
  await page.keyboard.up("Control");
  await waitFor(page, "Ctrl-Shift-Z redoes", () => document.getElementById("redo").disabled, 30000);
  check((await sceneTool(page, place)).tool.records[0] === TunedRecord, "Ctrl-Shift-Z redoes it");

  // Save, then a reload shows the saved state. The file keeps its comment and says the tuned
  // value by its label.
  await page.click("#save");
  await waitFor(page, "Save", () => /^saved /.test(document.getElementById("save-status").textContent), 30000);
  const saved = fs.readFileSync(scene, "utf8");
  check(saved.includes('"settings": {"Glancing value (%)": 60}') && saved.includes("/* glancing 100%"),
        `Save writes the tuned value by label and keeps comments (got ${saved})`);
  await waitFor(page, "the scene marked saved", () => document.getElementById("unsaved").hidden, 30000);
  await page.reload();
  await previewFinished(page, "the first preview after the reload", /in \d+ ms/, 0);
  check(await previewPixels(page) === tuned, "a reload shows the saved scene");
  check(await page.$eval("#unsaved", (u) => u.hidden), "nothing unsaved after the reload");
}

// A filter added from the item's menu, moved up the stack, and the move undone.
async function addAndMove(page) {
  await page.evaluate(() => { for (const menu of document.querySelectorAll("details.add")) menu.open = true; });
  await press(page, "Add Glimmerkit_VideoNoise (filter, image filters)");
  await waitForSelector(page, "the noise filter is added", '[data-server="Glimmerkit_VideoNoise"]');
  const order = () => page.$$eval("[data-server]", (rows) => rows.map((r) => r.dataset.server)
    .filter((s) => /Video/.test(s)).join(","));
  check(await order() === "Glimmerkit_VideoLines,Glimmerkit_VideoNoise", "the filter is added at the end");
  await press(page, "Move Glimmerkit_VideoNoise up");
  await waitFor(page, "the noise filter moves up", () => document.querySelector("[data-server]") &&
    [...document.querySelectorAll("[data-server]")].map((r) => r.dataset.server)
      .filter((s) => /Video/.test(s))[0] === "Glimmerkit_VideoNoise", 30000);
  check((await sceneTool(page, "/filters/0")).tool.server === "Glimmerkit_VideoNoise", "the move reaches the scene");
  for (let i = 0; i < 2; ++i) {  // the move, then the addition
    const undone = (await sceneTool(page, "/filters/0")).outline.canUndo;
    check(undone, "there is something to undo");
    await press(page, "Undo");
  }
  await waitFor(page, "undo takes the noise filter out",
                () => !document.querySelector('[data-server="Glimmerkit_VideoNoise"]'), 30000);
}

async function removeWhileOpen(page) {
  await press(page, "Panel of Glimmerkit_VideoLines");
  await waitFor(page, "the lines filter's panel opens",
                () => /VideoLines/.test(document.getElementById("panel-title").textContent), 30000);
  await press(page, "Remove Glimmerkit_VideoLines");
  await waitFor(page, "the panel of the removed tool closes",
                () => document.getElementById("panel-title").textContent === "Panel", 30000);
  check(await page.$('[data-server="Glimmerkit_VideoLines"]') === null, "the removed tool leaves the list");
  check(await page.$eval("#messages", (m) => !m.querySelector(".failure")), "no failure is shown");
  await page.keyboard.down("Control");
  await page.keyboard.press("z");
  await page.keyboard.up("Control");
  await waitForSelector(page, "undo brings the lines filter back", '[data-server="Glimmerkit_VideoLines"]');
}

// A large render of the page's own (under a ticket) runs while the panel is edited: the
// panel's picture is answered between its rows, and the render stops alone.
async function editDuringALongRender(page) {
  await openFresnel(page);
  const token = await page.$eval('meta[name="studio-token"]', (m) => m.content);
  const long = page.evaluate((t) => fetch("/api/render", {
    method: "POST", headers: {"Content-Type": "application/json", "X-Studio-Token": t},
    body: JSON.stringify({ticket: "long", width: 2048, height: 2048}),
  }).then((r) => r.status), token);
  const rows = async (t) => Number((await fetch("/api/render/rows?ticket=long",
    {headers: {"X-Studio-Token": t}})).headers.get("X-Rows-Done"));
  const rowsDone = () => page.evaluate(rows, token);
  await waitFor(page, "the long render's first row", async (t) => Number((await fetch(
    "/api/render/rows?ticket=long", {headers: {"X-Studio-Token": t}})).headers.get("X-Rows-Done")) > 0,
                60000, token);
  const picture = await page.$eval("#panel-picture", (p) => p.src);
  const before = await finished(page);
  await type(page, 'input[aria-label="Normalized value (%):"]', "80");
  await waitFor(page, "the panel's picture while the long render runs",
                (was) => document.getElementById("panel-picture").src !== was, 60000, picture);
  check(await rowsDone() < 2048, "the panel answered while the long render ran");
  await page.evaluate((t) => fetch("/api/render/stop", {
    method: "POST", headers: {"Content-Type": "application/json", "X-Studio-Token": t},
    body: JSON.stringify({ticket: "long"}),
  }), token);
  check(await long === 409, "the long render stops");
  await previewFinished(page, "the preview of the change, after the long render", /after the change/, before);
  await page.keyboard.press("Escape");
}

// A value that its control cannot hold is refused where it is typed, with what the control takes,
// and OK waits for one it can; the command line refuses the same.
async function refusedValues(page) {
  await press(page, "Panel of Glimmerkit_VideoLines");
  const frequency = 'input[aria-label="Line frequency (pixels): "]';
  await waitForSelector(page, "the lines filter's panel opens", frequency);
  const records = (await sceneTool(page, "/filters/0")).tool.records;
  for (const typed of ["2.5", "4294967296"]) {
    await type(page, frequency, typed);
    const why = await page.$eval("#messages", (m) => m.textContent);
    check(await page.$eval(frequency, (i) => i.getAttribute("aria-invalid")) === "true" &&
          why.includes("is not a whole number"), `${typed} is refused (the page said "${why}")`);
  }
  await page.keyboard.press("Enter");
  check(await page.$(frequency) !== null, "OK keeps the panel open on a refused value");
  check(JSON.stringify((await sceneTool(page, "/filters/0")).tool.records) === JSON.stringify(records),
        "the refused value does not reach the scene");
  await type(page, frequency, "3");
  check(await page.$eval(frequency, (i) => i.getAttribute("aria-invalid")) === "false",
        "a value the control takes is no longer marked");
  await page.keyboard.press("Escape");
}

async function narrowWindow(page) {
  await page.setViewport({width: 900, height: 800});
  await openFresnel(page);
  const layout = await page.evaluate(() => {
    const box = (id) => {
      const {left, right} = document.getElementById(id).getBoundingClientRect();
      return {left, right};
    };
    return {scroll: document.documentElement.scrollWidth, preview: box("preview"),
            panel: box("panel"), outline: box("outline")};
  });
  check(layout.scroll <= 900, `nothing runs past 900 pixels (${layout.scroll})`);
  check(layout.preview.right <= 900 && layout.panel.right <= 900, `preview and panel fit (${JSON.stringify(layout)})`);
  check(layout.outline.right <= layout.preview.left, "the scene list stands beside them");
  await page.keyboard.press("Escape");
  await page.setViewport({width: 1280, height: 800});
}

// The Lighter's tall panel in a 900 x 700 window: drawn at a whole number of screen pixels a
// panel pixel, and reaching its last field scrolls the panel inside its column while the
// preview stays where it was.
async function panelInItsColumn(page) {
  await page.setViewport({width: 900, height: 700});
  await press(page, "Panel of Glimmerkit_Lighter");
  await waitForSelector(page, "the Lighter's panel opens", "#panel-picture");
  await waitFor(page, "the panel's picture is loaded",
                () => document.getElementById("panel-picture").complete, 30000);
  const top = () => document.getElementById("render").getBoundingClientRect().top;
  const previewTop = await page.evaluate(top);
  const drawn = await page.evaluate(() => {
    const picture = document.getElementById("panel-picture");
    const ratio = window.devicePixelRatio;
    return {device: picture.getBoundingClientRect().width * ratio / picture.naturalWidth,
            scale: Number(document.getElementById("panel-view").dataset.scale)};
  });
  check(Number.isInteger(drawn.scale) && Math.abs(drawn.device - drawn.scale) < 1e-6,
        `the panel is drawn at a whole number of screen pixels a pixel (${JSON.stringify(drawn)})`);
  const last = await page.evaluate(() => {
    const fields = document.querySelectorAll("#panel-view .field");
    fields[fields.length - 1].focus();
    const box = fields[fields.length - 1].getBoundingClientRect();
    return {top: box.top, bottom: box.bottom};
  });
  check(last.top >= 0 && last.bottom <= 700, `the last field is in view (${JSON.stringify(last)})`);
  const after = await page.evaluate(top);
  check(after === previewTop, `the preview stays put (${previewTop} then ${after})`);
  await page.keyboard.press("Escape");
  await page.setViewport({width: 1280, height: 800});
}

// The distance measurer's readouts follow its item lists live: Ball (0, 0, 4) to Lamp
// (3, 0, 6) is the square root of 13.
async function distanceReadout(page) {
  await press(page, "Run Glimmerkit_ObjectDistance");
  await waitForSelector(page, "the distance panel opens", 'select[aria-label="Second object:"]');
  for (const [list, item] of [["First object:", "Ball"], ["Second object:", "Lamp"]]) {
    const before = await page.$eval("#panel-picture", (p) => p.src);
    await page.$eval(`select[aria-label="${list}"]`, (select, name) => {
      select.value = name;
      select.dispatchEvent(new Event("input", {bubbles: true}));
    }, item);
    await waitFor(page, `the distance panel after choosing ${item}`,
                  (was) => document.getElementById("panel-picture").src !== was, 30000, before);
  }
  const distance = Number(await page.$eval('input[aria-label="Absolute distance:"]', (i) => i.value));
  check(Math.abs(distance - Math.sqrt(13)) < 1e-6, `the readout shows the distance (got ${distance})`);
  await page.keyboard.press("Escape");
}

async function aboutBox(page) {
  await press(page, "Run Glimmerkit_AboutBox");
  await waitFor(page, "the About box opens",
                () => /Glimmerkit_AboutBox/.test(document.getElementById("panel-title").textContent), 30000);
  const buttons = await page.$$eval("#panel-view button", (all) => all.map((b) => b.textContent));
  check(buttons.includes("Online Documentation"), `the About box shows its button (got ${buttons})`);
  await page.keyboard.press("Escape");
}

// How many pictures the page has drawn so far: reduced first pictures and finished previews
// (the page counts both).
const picturesDrawn = (page) => page.$eval("#render-status", (s) =>
  Number(s.dataset.firstPictures || 0) + Number(s.dataset.finished || 0));

// A number field scrubbed by a drag renders while the pointer is down: each step of the drag
// brings a picture before the button is let go (its first picture, or the whole one when that
// comes first: this scene renders whole in a few milliseconds), and the whole picture of the
// last value follows the release.
async function dragRendersWhileMoving(page) {
  await openFresnel(page);
  const box = await (await page.$(Glancing)).boundingBox();
  const y = box.y + box.height / 2;
  let x = box.x + box.width / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  const values = [];
  for (let step = 1; step <= 3; ++step) {
    const before = await picturesDrawn(page);
    x -= 20;
    await page.mouse.move(x, y, {steps: 4});
    values.push(await page.$eval(Glancing, (i) => i.value));
    await waitFor(page, `a picture during the drag, step ${step}`, (was) => {
      const said = document.getElementById("render-status").dataset;
      return Number(said.firstPictures || 0) + Number(said.finished || 0) > was;
    }, 60000, before);
  }
  const before = await finished(page);
  await page.mouse.up();
  check(new Set(values).size === 3 && values.every((v) => Number(v) < 100),
        `each step of the drag changes the value (got ${values})`);
  await previewFinished(page, "the whole picture after the drag", /after the change/, before);
  await page.keyboard.press("Escape");
}

// The frame slider renders as it moves; Play then loops the frames it rendered, rendering none.
async function scrubAndPlay(page) {
  for (const frame of ["1", "2"]) {
    const before = await finished(page);
    await type(page, "#frame", frame);
    await previewFinished(page, `the preview of frame ${frame} while scrubbing`, new RegExp(`frame ${frame},.* in \\d+ ms`), before);
  }
  const rendered = await finished(page);
  await page.click("#play");
  await waitFor(page, "Play shows another frame", () => document.getElementById("frame-number").textContent !== "2",
                10000);
  await waitFor(page, "the viewer shows the frame Play shows", () => {
    const number = document.getElementById("frame-number").textContent;
    return number !== "2" && document.getElementById("view").dataset.frame === number;
  }, 10000);
  await page.click("#play");
  check(await finished(page) === rendered, "Play renders nothing");
  check(await page.$eval("#play", (b) => b.textContent) === "Play", "a second click stops playing");
}

// Unsaved edits outlive a SIGTERM: the page asks before it is left with them, the server keeps
// them beside the scene, and the next studio's page offers them; Restore takes them back unsaved.
async function recoveryAfterSigterm(page, server, scene) {
  await openFresnel(page);
  await setGlancing(page, "40");
  let before = await finished(page);
  await page.focus(Glancing);
  await page.keyboard.press("Enter");
  await previewFinished(page, "the preview after OK of glancing 40", /in \d+ ms/, before);
  check(await page.evaluate(() => {
    const leaving = new Event("beforeunload", {cancelable: true});
    window.dispatchEvent(leaving);
    return leaving.defaultPrevented;
  }), "the page asks before it is left with unsaved edits");
  const saved = fs.readFileSync(scene, "utf8");
  const exited = new Promise((resolve) => server.on("exit", resolve));
  server.kill("SIGTERM");
  await waitFor(page, "the page notices the stopped server",
                () => !document.getElementById("stopped").hidden, 15000);
  await exited;
  const kept = scene.replace(/\.json$/, ".recovery.json");
  check(fs.existsSync(kept), "the server keeps the unsaved edits beside the scene");
  check(fs.readFileSync(scene, "utf8") === saved, "the scene file is left as it was");

  const next = startStudio(glimmerhost, scene);
  try {
    await page.goto(await next.address);
    await previewFinished(page, "the first preview after the restart", /in \d+ ms/, 0);
    await waitFor(page, "the restart offers the kept edits", () => !document.getElementById("recovery").hidden, 30000);
    check((await page.$eval("#recovery-file", (c) => c.textContent)).endsWith("scene.recovery.json"),
          "the offer names the kept file");
    before = await finished(page);
    await page.click("#restore");
    await waitFor(page, "Restore takes the kept edits", () => document.getElementById("recovery").hidden &&
                  !document.getElementById("unsaved").hidden, 30000);
    await previewFinished(page, "the preview after Restore", /in \d+ ms/, before);
    check((await sceneTool(page, "/objects/0/surfaces/0/shaders/0")).tool.records[0] === "40 20 0 0 0 0 4 0 100",
          "the restored scene has the edit");
    check(!fs.existsSync(kept), "the kept file goes once restored");
  } finally {
    // It keeps the restored edits again on the way out: the folder goes only after that.
    const ended = new Promise((resolve) => next.server.on("exit", resolve));
    next.server.kill("SIGTERM");
    if (next.server.exitCode === null && next.server.signalCode === null) await ended;
  }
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
      // A first start on a fresh machine (Chromium making its profile) may take a while.
      browser = await puppeteer.launch({executablePath: chromium, headless: true, timeout: 120000,
                                        args: ["--no-sandbox", "--disable-gpu"]});
    } catch (error) {
      console.log(`SKIPPED: Chromium does not start: ${error.message.split("\n")[0]}`);
      process.exitCode = process.env.CI === "true" ? 1 : Skipped;
      return;
    }
    const page = await browser.newPage();
    await page.setViewport({width: 1280, height: 800});
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    // A refused request is the page's to show (the browser notes each in the console).
    page.on("console", (message) => {
      if (message.type() === "error" && !/^Failed to load resource/.test(message.text())) {
        errors.push(message.text());
      }
    });
    page.on("dialog", (dialog) => dialog.accept());  // the unsaved-changes question on reload
    await page.goto(url);
    await previewFinished(page, "the first preview", /in \d+ ms/, 0);
    await viewer(page, scene);
    await tuneCancelKeepUndoSave(page, scene);
    await addAndMove(page);
    await removeWhileOpen(page);
    await editDuringALongRender(page);
    await refusedValues(page);
    await narrowWindow(page);
    await panelInItsColumn(page);
    await distanceReadout(page);
    await aboutBox(page);
    await dragRendersWhileMoving(page);
    await scrubAndPlay(page);
    check(errors.length === 0, `the page runs without errors: ${errors.join("; ")}`);

    // The server stops: the page says so, and the next start offers the unsaved edits.
    await recoveryAfterSigterm(page, server, scene);
    check(errors.length === 0, `the page runs without errors: ${errors.join("; ")}`);
    console.log("studio page: live preview, before/after, cancel, OK, undo/redo, save and reload, " +
                "removal with the panel open, a panel during a long render, refused values, 900 px, " +
                "a tall panel scrolling in its column, commands, a drag that renders while moving, " +
                "frames scrubbed and played, a stopped server and its unsaved edits restored");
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

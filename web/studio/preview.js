// The preview: the current frame rendered at the chosen size, its rows drawn as they come (and
// shown by the viewer), with the open panel's working records.
import {api, request} from "./api.js";
import {$, showFailure} from "./dom.js";
import {loadOutline} from "./outline.js";
import {keepFrame} from "./live.js";
import {closePanel} from "./panel.js";
import {state} from "./state.js";
import {onRoomChange, pictureChanged, room, roomInProportion} from "./viewer.js";

// The preview's size: the room the viewer has, a chosen width, or the scene's own; never more
// than the scene's own, and always in the scene's proportions.
export function previewSize() {
  const settings = state.outline.settings;
  roomInProportion(settings.width, settings.height);
  const choice = $("size").value;
  const aspect = settings.width / settings.height;
  let width = Number(choice);
  if (choice === "scene") width = settings.width;
  if (choice === "fit") {
    const {width: w, height: h} = room();
    width = Math.floor(Math.min(w, h * aspect));
  }
  width = Math.max(1, Math.min(width, settings.width));
  return {width, height: Math.max(1, Math.min(settings.height, Math.round(width / aspect)))};
}

// A preview sized to the window follows the room it has, once the room stops changing.
let roomTimer = null;
onRoomChange(() => {
  clearTimeout(roomTimer);
  roomTimer = setTimeout(() => {
    if ($("size").value !== "fit" || !state.outline) return;
    const {width, height} = previewSize();
    if (width !== $("render").width || height !== $("render").height) render();
  }, 300);
});

function newTicket() {
  return Array.from(crypto.getRandomValues(new Uint8Array(12)), (b) => b.toString(16).padStart(2, "0")).join("");
}

// The request body of a render of the current frame at a size: the scene, or with the open
// panel's working records; with edits, the records its edits make, which the server works out
// as the panel's own request does (so that a render need not wait for the panel's answer).
export function renderRequest(width, height) {
  const body = {ticket: newTicket(), frame: Number($("frame").value), width, height};
  const panel = state.panel;
  if (panel && panel.tool) {
    Object.assign(body, {tool: panel.tool, id: panel.id});
    if (panel.edits.length) {
      body.actions = panel.edits;
      if (panel.records) body.records = panel.records;
      const path = $("choose").value.trim();
      if (path) body.choose = [path];
    } else if (panel.live) {
      body.records = panel.live;
    }
  }
  return body;
}

// Stops the render under way, if any: the page no longer wants its picture.
export function stopRender() {
  if (!state.render) return;
  api("/api/render/stop", {ticket: state.render.ticket}).catch(() => {});
  state.render.abort.abort();
}

// Shows a finished picture over the whole preview (a reduced one scaled up), and in the viewer;
// whole says it is a whole picture, which Pin and Before may take (a reduced one is not).
export function drawPicture(picture, whole = true) {
  const canvas = $("render");
  const context = canvas.getContext("2d");
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.drawImage(picture, 0, 0, canvas.width, canvas.height);
  pictureChanged(whole);
}

// Renders the current frame (see renderRequest) at the preview's size, its rows drawn as they
// come. A newer render stops the one under way. options.first: a reduction for a first picture
// that the same render makes before the whole one, shown as soon as it is made;
// options.onFirst is called once it is shown. options.changedAt: when the change it shows was
// made, for the timings. Resolves to whether its picture was drawn.
export async function render(options = {}) {
  stopRender();
  const job = {ticket: null, changedAt: options.changedAt ?? null, abort: new AbortController()};
  state.render = job;
  const {width, height} = previewSize();
  const body = renderRequest(width, height);
  job.ticket = body.ticket;
  const asked = options.first ? {...body, first: reducedSize(width, height, options.first)} : body;
  const canvas = $("render");
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  $("stop").disabled = false;
  $("render-status").textContent = "rendering…";
  if (options.first) showFirstPicture(job, asked.first, options.onFirst);
  const rows = drawRowsAsTheyCome(job, width);
  try {
    const response = await request("/api/render", asked, job.abort.signal);
    if (!response.ok) throw Object.assign(new Error((await response.json()).error), {status: response.status});
    const picture = await createImageBitmap(await response.blob());
    if (state.render !== job) return false;  // a newer render has the canvas
    job.done = true;
    $("stop").disabled = true;  // nothing left to stop, though the row fetch may still end
    drawPicture(picture);
    $("progress").value = $("progress").max;
    keepFrame(body, picture);
    const took = response.headers.get("X-Render-Milliseconds");
    const ms = job.changedAt === null ? null : Math.round(performance.now() - job.changedAt);
    if (ms !== null) state.timings.push({width, first: false, ms, server: Number(took)});
    // These words are what scripts wait for; the first picture's differ.
    $("render-status").textContent = `frame ${body.frame}, ${width} × ${height}, in ${took} ms` +
      (ms === null ? "" : ` (${ms} ms after the change)`);
    return true;
  } catch (error) {
    if (state.render !== job) return false;
    if (error.status === 409 && body.tool) { closePanel(); await loadOutline(); }
    showFailure($("render-status"), error);
    return false;
  } finally {
    job.done = true;
    await rows;
    if (state.render === job) {
      state.render = null;
      $("stop").disabled = true;
      // How many previews have ended with nothing newer under way: a script that waits for the
      // preview of its change waits for this to pass the count it saw before.
      const said = $("render-status");
      said.dataset.finished = Number(said.dataset.finished || 0) + 1;
    }
  }
}

function reducedSize(width, height, reduce) {
  return {width: Math.max(1, Math.round(width / reduce)), height: Math.max(1, Math.round(height / reduce))};
}

// A render's first picture, drawn over the whole preview once the server has made it, unless
// the whole picture or its rows are there first.
async function showFirstPicture(job, size, onFirst) {
  try {
    const response = await request(`/api/render/first?ticket=${job.ticket}`, undefined, job.abort.signal);
    if (response.status !== 200) return;
    const picture = await createImageBitmap(await response.blob());
    if (job.done || job.rowsShown || state.render !== job) return;
    drawPicture(picture, false);
    const took = response.headers.get("X-Render-Milliseconds");
    const ms = job.changedAt === null ? null : Math.round(performance.now() - job.changedAt);
    if (ms !== null) state.timings.push({width: $("render").width, first: true, ms, server: Number(took)});
    $("render-status").textContent = `first picture, ${size.width} × ${size.height}: ${took} ms render` +
      (ms === null ? "" : `, ${ms} ms from the change`) + "; the whole one follows";
    const said = $("render-status");
    said.dataset.firstPictures = Number(said.dataset.firstPictures || 0) + 1;
    if (onFirst) onFirst();
  } catch (error) { /* the render's own answer reports what went wrong */ }
}

// The render's finished rows, fetched and drawn while it runs.
async function drawRowsAsTheyCome(job, width) {
  let from = 0;
  const context = $("render").getContext("2d");
  while (!job.done) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    if (job.done || state.render !== job) return;
    try {
      const response = await request(`/api/render/rows?ticket=${job.ticket}&from=${from}`);
      if (!response.ok) continue;
      const bytes = new Uint8ClampedArray(await response.arrayBuffer());
      if (job.done || state.render !== job) return;  // the finished picture is there first
      const done = Number(response.headers.get("X-Rows-Done"));
      $("progress").max = Number(response.headers.get("X-Rows"));
      $("progress").value = done;
      if (done <= from) continue;
      context.putImageData(new ImageData(bytes, width, done - from), 0, from);
      job.rowsShown = true;
      from = done;
      pictureChanged();
    } catch (error) { return; }
  }
}

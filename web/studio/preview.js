// The preview: the current frame rendered at the chosen size, its rows drawn as they come (and
// shown by the viewer), with the open panel's working records.
import {api, request} from "./api.js";
import {$, showFailure} from "./dom.js";
import {loadOutline} from "./outline.js";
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

// Renders the current frame: the scene, or with the open panel's working records. A newer
// render stops the one under way; the rows are drawn as they come, and the finished picture
// replaces them.
export async function render() {
  if (state.render) {
    api("/api/render/stop", {ticket: state.render.ticket}).catch(() => {});
    state.render.abort.abort();
  }
  const job = {ticket: newTicket(), changedAt: state.changedAt, abort: new AbortController()};
  state.render = job;
  state.changedAt = null;
  const {width, height} = previewSize();
  const body = {ticket: job.ticket, frame: Number($("frame").value), width, height};
  const panel = state.panel;
  if (panel && panel.tool) {
    Object.assign(body, {tool: panel.tool, id: panel.id});
    if (panel.live) body.records = panel.live;
  }
  const canvas = $("render");
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  $("stop").disabled = false;
  $("render-status").textContent = "rendering…";
  const rows = drawRowsAsTheyCome(job, width);
  try {
    const response = await request("/api/render", body, job.abort.signal);
    if (!response.ok) throw Object.assign(new Error((await response.json()).error), {status: response.status});
    const picture = await createImageBitmap(await response.blob());
    if (state.render !== job) return;  // a newer render has the canvas
    job.done = true;
    $("stop").disabled = true;  // nothing left to stop, though the row fetch may still end
    const context = canvas.getContext("2d");
    context.clearRect(0, 0, width, height);
    context.drawImage(picture, 0, 0);
    pictureChanged(true);
    $("progress").value = $("progress").max;
    const took = response.headers.get("X-Render-Milliseconds");
    let said = `frame ${body.frame}, ${width} × ${height}, in ${took} ms`;
    if (job.changedAt !== null) {
      const ms = Math.round(performance.now() - job.changedAt);
      state.timings.push(ms);
      said += ` (${ms} ms after the change)`;
    }
    $("render-status").textContent = said;
  } catch (error) {
    if (state.render !== job) return;
    if (error.status === 409 && panel && panel.tool) { closePanel(); await loadOutline(); }
    showFailure($("render-status"), error);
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
      from = done;
      pictureChanged();
    } catch (error) { return; }
  }
}

// The preview's viewer: the picture the preview draws into (the hidden #render canvas) shown in
// #view at any zoom, with crisp pixels. The wheel zooms about the cursor, a drag pans, and 1:1
// and Fit set the zoom; the pixel under the cursor is read out; a channel shows as grey; and
// the pinned picture A shows beside it (see compare.js). Works on a picture still arriving.
import {$} from "./dom.js";
import {compare, compareWith, keepFinished, layers, pin, showMode, toggleA} from "./compare.js";
import {state} from "./state.js";

// Where the picture shows, in CSS pixels of #view: a picture pixel (px, py) covers
// x + zoom * px to x + zoom * (px + 1). Fit keeps it fitted as the room or the picture changes.
const view = {zoom: 1, x: 0, y: 0, fit: true, width: 0, height: 0};
const ZoomRange = [1 / 32, 256];
let picture = null;  // the current picture's pixels, read once per change
let shown = {};      // the layers to draw, as canvases: {left, right}
let pointer = null;  // the pointer's last place over the view, {x, y}
let dragging = null; // {pan: {x, y} at its start} or {split: true}
const onRoom = [];   // called when the viewer's room changes size

const canvas = () => $("view");
const dpr = () => window.devicePixelRatio || 1;

// The viewer's room in CSS pixels: what a preview sized to the window fills.
export function room() {
  return {width: $("viewport").clientWidth, height: $("viewport").clientHeight};
}

export function onRoomChange(callback) { onRoom.push(callback); }

// The room takes the scene's proportions, as far as the window's height allows.
export function roomInProportion(width, height) {
  $("viewport").style.aspectRatio = `${width} / ${height}`;
}

function toCanvas(data) {
  const out = document.createElement("canvas");
  out.width = data.width;
  out.height = data.height;
  out.getContext("2d").putImageData(data, 0, 0);
  return out;
}

// The preview has drawn into #render: rows as they come, or (finished) the whole picture.
export function pictureChanged(finished = false) {
  const source = $("render");
  const data = source.getContext("2d", {willReadFrequently: true})
    .getImageData(0, 0, source.width, source.height);
  if (data.width !== view.width || data.height !== view.height) resized(data.width, data.height);
  picture = data;
  $("view").dataset.frame = $("frame").value;  // the frame it shows, for scripts
  if (finished) keepFinished(data, `frame ${$("frame").value}`);
  refresh();
}

// A picture of another size keeps its place on the screen (a reduced first picture, then the
// full one); a fitted one is fitted again.
function resized(width, height) {
  if (view.width) view.zoom *= view.width / width;
  view.width = width;
  view.height = height;
  if (view.fit) fit();
}

// The layers again, after the picture, A, the mode or the channel changed.
function refresh() {
  if (!picture) return;
  compareWith(picture, Boolean(state.render && !state.render.done));
  const chosen = layers(picture, $("channel").value);
  shown = {left: chosen.left && toCanvas(chosen.left), right: toCanvas(chosen.right)};
  draw();
  readOut();
}

export function fit() {
  const {width, height} = room();
  if (!view.width) return;
  view.fit = true;
  view.zoom = Math.min(width / view.width, height / view.height);
  view.x = (width - view.zoom * view.width) / 2;
  view.y = (height - view.zoom * view.height) / 2;
}

// Zooms to zoom, keeping the picture point under (cx, cy) where it is.
function zoomAbout(zoom, cx, cy) {
  const next = Math.min(ZoomRange[1], Math.max(ZoomRange[0], zoom));
  view.x = cx - (cx - view.x) * next / view.zoom;
  view.y = cy - (cy - view.y) * next / view.zoom;
  view.zoom = next;
  view.fit = false;
}

let checkers = null;
function checkerboard(context) {
  if (!checkers) {
    const tile = document.createElement("canvas");
    tile.width = tile.height = 16;
    const t = tile.getContext("2d");
    t.fillStyle = "#eee";
    t.fillRect(0, 0, 16, 16);
    t.fillStyle = "#bbb";
    t.fillRect(0, 0, 8, 8);
    t.fillRect(8, 8, 8, 8);
    checkers = context.createPattern(tile, "repeat");
  }
  return checkers;
}

// Draws the layers at the view's zoom and place; the wipe's line over them.
function draw() {
  const out = canvas();
  const {width, height} = room();
  const scale = dpr();
  if (out.width !== Math.round(width * scale) || out.height !== Math.round(height * scale)) {
    out.width = Math.round(width * scale);
    out.height = Math.round(height * scale);
  }
  Object.assign(out.dataset, {zoom: view.zoom, x: view.x, y: view.y});
  $("zoom-level").textContent = `${view.fit ? "fit " : ""}${+(view.zoom * scale * 100).toFixed(1)}%`;
  const context = out.getContext("2d");
  context.setTransform(scale, 0, 0, scale, 0, 0);
  context.clearRect(0, 0, width, height);
  if (!shown.right) return;
  const w = view.zoom * view.width;
  const h = view.zoom * view.height;
  context.fillStyle = checkerboard(context);
  context.fillRect(view.x, view.y, w, h);
  context.imageSmoothingEnabled = false;
  const line = view.x + compare.split * w;
  const layer = (image, from, to) => {
    context.save();
    context.beginPath();
    context.rect(from, 0, to - from, height);
    context.clip();
    context.drawImage(image, view.x, view.y, w, h);
    context.restore();
  };
  if (shown.left) {
    layer(shown.left, 0, line);
    layer(shown.right, line, width);
    context.fillStyle = "#ffd479";
    context.fillRect(line - 1, 0, 2, height);
    context.fillRect(line - 20, 2, 40, 18);
    context.fillStyle = "#222";
    context.font = "bold 13px system-ui, sans-serif";
    context.fillText("A", line - 15, 16);
    context.fillText("B", line + 6, 16);
  } else {
    layer(shown.right, 0, width);
  }
}

// The picture pixel under (x, y) in CSS pixels of #view, or null outside the picture.
function pixelAt(x, y) {
  const px = Math.floor((x - view.x) / view.zoom);
  const py = Math.floor((y - view.y) / view.zoom);
  return px >= 0 && py >= 0 && px < view.width && py < view.height ? {px, py} : null;
}

const rgba = (data, px, py) => {
  const i = 4 * (py * data.width + px);
  return `R ${data.data[i]} G ${data.data[i + 1]} B ${data.data[i + 2]} A ${data.data[i + 3]}`;
};

// x, y (from the top left) and RGBA of the pixel under the pointer; A's too when it shows.
function readOut() {
  const said = $("readout");
  const at = pointer && picture && pixelAt(pointer.x, pointer.y);
  if (!at) {
    said.textContent = "";
    return;
  }
  const {px, py} = at;
  let text = `x ${px}  y ${py}   ${rgba(picture, px, py)}`;
  if (state.render && !state.render.done && py >= $("progress").value) text += "  (row still to come)";
  const a = compare.a && compare.mode !== "b" && compare.a.data;
  if (a) {
    const [ax, ay] = [Math.floor(px * a.width / view.width), Math.floor(py * a.height / view.height)];
    text += `   pinned A: ${rgba(a, ax, ay)}`;
  }
  said.textContent = text;
  Object.assign(said.dataset, {x: px, y: py});
}

const place = (event) => {
  const box = canvas().getBoundingClientRect();
  return {x: event.clientX - box.left, y: event.clientY - box.top};
};
const nearSplit = (x) => compare.mode === "wipe" && compare.a &&
  Math.abs(x - (view.x + compare.split * view.zoom * view.width)) <= 6;

function onPointerDown(event) {
  const at = place(event);
  dragging = nearSplit(at.x) ? {split: true} : {pan: at, from: {x: view.x, y: view.y}};
  canvas().setPointerCapture(event.pointerId);
}

function onPointerMove(event) {
  pointer = place(event);
  if (dragging && dragging.split) {
    const w = view.zoom * view.width;
    compare.split = Math.min(1, Math.max(0, (pointer.x - view.x) / w));
  } else if (dragging) {
    view.x = dragging.from.x + pointer.x - dragging.pan.x;
    view.y = dragging.from.y + pointer.y - dragging.pan.y;
    view.fit = false;
  }
  const panning = dragging && !dragging.split;
  canvas().style.cursor = panning ? "grabbing" : nearSplit(pointer.x) ? "ew-resize" : "crosshair";
  if (dragging) draw();
  readOut();
}

function onWheel(event) {
  event.preventDefault();
  const at = place(event);
  const lines = event.deltaMode === 1 ? 40 : 1;  // a wheel that counts lines
  zoomAbout(view.zoom * 2 ** (-event.deltaY * lines / 250), at.x, at.y);
  draw();
  readOut();
}

// One picture pixel to one device pixel, about the view's centre.
function oneToOne() {
  const {width, height} = room();
  zoomAbout(1 / dpr(), width / 2, height / 2);
  view.x = Math.round(view.x * dpr()) / dpr();
  view.y = Math.round(view.y * dpr()) / dpr();
  draw();
}

export function setUpViewer() {
  const out = canvas();
  out.addEventListener("pointerdown", onPointerDown);
  out.addEventListener("pointermove", onPointerMove);
  out.addEventListener("pointerup", () => { dragging = null; });
  out.addEventListener("pointerleave", () => { if (!dragging) { pointer = null; readOut(); } });
  out.addEventListener("wheel", onWheel, {passive: false});
  out.addEventListener("dblclick", () => { fit(); draw(); });
  $("fit").addEventListener("click", () => { fit(); draw(); });
  $("one-to-one").addEventListener("click", oneToOne);
  $("channel").addEventListener("change", refresh);
  $("pin").addEventListener("click", () => { pin(); refresh(); });
  $("compare").addEventListener("change", (e) => { showMode(e.target.value); refresh(); });
  $("before-after").addEventListener("click", () => { toggleA(); refresh(); });
  new ResizeObserver(() => {
    if (view.fit) fit();
    draw();
    for (const callback of onRoom) callback();
  }).observe($("viewport"));
}

// A panel opens: A becomes the picture as it was before the panel's edits, for Before.
export function pinBeforeEdits() {
  if (!compare.finished) return;
  pin("before the panel's edits");
  refresh();
}

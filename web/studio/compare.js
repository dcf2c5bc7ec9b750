// A and B: the pinned picture A (kept by Pin, or when a panel opens) beside the current preview
// B, shown alone, by a wipe, or as their difference, with no new render. Keeps each finished
// preview so that a pin takes a whole picture, never one still arriving.
import {$} from "./dom.js";
import {channelView, difference} from "./pixels.js";

export const compare = {
  a: null,         // the pinned picture: {data (ImageData), label}
  finished: null,  // the newest finished preview: {data, label}
  mode: "b",       // what the viewer shows: "b", "a", "wipe" or "difference"
  split: 0.5,      // the wipe's line, as a fraction of the picture's width
  count: null,     // the last comparison: {count, largest, view} or null
};

// The newest preview has finished: it is what a pin takes.
export function keepFinished(data, label) {
  compare.finished = {data, label};
  $("pin").disabled = false;
}

// Pins the newest finished preview as A.
export function pin(label) {
  if (!compare.finished) return;
  compare.a = {data: compare.finished.data, label: label || compare.finished.label};
  $("before-after").disabled = false;
  $("compare").disabled = false;
}

// Shows mode ("b", "a", "wipe" or "difference"); the Before button is pressed while A shows.
export function showMode(mode) {
  compare.mode = compare.a ? mode : "b";
  $("compare").value = compare.mode;
  $("before-after").setAttribute("aria-pressed", String(compare.mode === "a"));
}

// Before toggles between A alone and the view it left.
let modeBeforeA = "b";
export function toggleA() {
  if (compare.mode === "a") return showMode(modeBeforeA);
  modeBeforeA = compare.mode;
  showMode("a");
}

// Compares A with the current picture b (ImageData) and says how many pixels differ.
// stillComing: b has rows yet to arrive.
export function compareWith(b, stillComing) {
  const said = $("compare-status");
  compare.count = null;
  delete said.dataset.differ;
  if (!compare.a) {
    said.textContent = "Pin keeps the current preview as A, to compare with the next ones";
    return;
  }
  const a = compare.a.data;
  const sizes = `A (${compare.a.label}) is ${a.width} × ${a.height}`;
  if (a.width !== b.width || a.height !== b.height) {
    said.textContent = `${sizes}, B ${b.width} × ${b.height}: no pixel count`;
    return;
  }
  compare.count = difference(a, b);
  const {count, largest} = compare.count;
  const total = (a.width * a.height).toLocaleString("en");
  said.textContent = (count === 0 ? `${sizes}: A and B are the same` :
    `${sizes}: ${count.toLocaleString("en")} of ${total} pixels differ (largest ${largest})`) +
    (stillComing ? ", B still arriving" : "");
  said.dataset.differ = String(count);
}

// What the viewer draws, as ImageData in the chosen channel: {left, right} for the wipe (A left
// of the line), {right} alone otherwise (B, A, or the difference of the channel's views).
export function layers(b, channel) {
  const a = compare.a && channelView(compare.a.data, channel);
  if (compare.mode === "a" && a) return {right: a};
  if (compare.mode === "wipe" && a) return {left: a, right: channelView(b, channel)};
  if (compare.mode === "difference" && compare.count) {
    return {right: channel === "rgb" ? compare.count.view : difference(a, channelView(b, channel)).view};
  }
  return {right: channelView(b, channel)};
}

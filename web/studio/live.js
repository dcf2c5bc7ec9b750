// Previews that follow the hand, and playback. While a slider is dragged, a number scrubbed or
// the frame slider moved, the newest value is rendered first at reduced size, then whole, in
// one render (the server starts the whole picture as soon as the first is made). One render is
// under way at a time and one value waits: a value that comes while the whole picture renders
// stops it (it is no longer wanted), while the reduced one, quick, is let finish so that the
// preview moves with the hand. The whole pictures of the current state are kept by frame, and
// Play loops through them without rendering again.
import {$} from "./dom.js";
import {drawPicture, previewSize, render, renderRequest, stopRender} from "./preview.js";
import {state} from "./state.js";

// The reduced picture is the whole one divided by a power of two, down to about 160 wide.
const ReducedWidth = 160;
export function reduction(width) {
  let factor = 2;
  while (width / (factor * 2) >= ReducedWidth) factor *= 2;
  return factor;
}

const follow = {busy: false, wanted: null, whole: false};

// A change the preview follows; prepare (when given) makes the render's request ready and
// resolves to false when there is nothing to render. With edits (a panel's), the render goes
// at once, with the edits, and prepare runs beside it (the panel shows what they make).
export function followChange(prepare = null, edits = false) {
  stopPlaying();
  follow.wanted = {prepare, edits, changedAt: performance.now()};
  if (!follow.busy) run();
  else if (follow.whole) stopRender();
}

async function run() {
  follow.busy = true;
  try {
    while (follow.wanted) {
      const {prepare, edits, changedAt} = follow.wanted;
      follow.wanted = null;
      if (!edits && prepare && !(await prepare())) continue;
      const rendered = render({first: reduction(previewSize().width), changedAt, onFirst: () => {
        follow.whole = true;
        if (follow.wanted) stopRender();
      }});
      if (edits && prepare) prepare();  // after the render's request, which it would delay
      await rendered;
      follow.whole = false;
    }
  } finally {
    follow.busy = false;
    follow.whole = false;
  }
}

// The whole pictures of one state of the scene and the preview (all but the frame), by frame:
// as many as fit in about 256 MB of pixels.
const MostKeptPixels = 64e6;
const kept = {key: null, frames: new Map()};

function stateKey(body) {
  const {ticket, frame, ...rest} = body;
  return JSON.stringify([state.outline && state.outline.revision, rest]);
}

export function keepFrame(body, picture) {
  const key = stateKey(body);
  if (key !== kept.key) {
    kept.key = key;
    kept.frames.clear();
  }
  const room = Math.max(2, Math.floor(MostKeptPixels / (body.width * body.height)));
  if (kept.frames.size < room || kept.frames.has(body.frame)) kept.frames.set(body.frame, picture);
  $("play").disabled = kept.frames.size < 2;
}

// The frames kept for the state the preview shows now, in order.
function keptFrames() {
  const {width, height} = previewSize();
  if (stateKey(renderRequest(width, height)) !== kept.key) return [];
  return [...kept.frames.keys()].sort((a, b) => a - b);
}

// The frame slider: a kept frame shows at once, another is rendered as it is scrubbed.
export function scrubFrame() {
  const frame = Number($("frame").value);
  $("frame-number").textContent = frame;
  followChange(async () => {
    if (!keptFrames().includes(frame)) return true;
    drawPicture(kept.frames.get(frame));
    $("render-status").textContent = `frame ${frame} (kept)`;
    return false;
  });
}

// Play: the kept frames in a loop at the scene's rate, until Stop or a change.
let playing = null;
export function togglePlay() {
  if (playing) return stopPlaying();
  const frames = keptFrames();
  if (frames.length < 2) {
    $("render-status").textContent = "Play shows frames already rendered: scrub the frame slider first";
    return;
  }
  const fps = (state.outline && state.outline.settings.fps) || 24;
  let at = Math.max(0, frames.indexOf(Number($("frame").value)));
  playing = setInterval(() => {
    at = (at + 1) % frames.length;
    $("frame").value = frames[at];
    $("frame-number").textContent = frames[at];
    drawPicture(kept.frames.get(frames[at]));
  }, 1000 / fps);
  $("play").textContent = "Pause";
  $("play").setAttribute("aria-pressed", "true");
  $("render-status").textContent = `playing ${frames.length} rendered frames`;
}

export function stopPlaying() {
  if (!playing) return;
  clearInterval(playing);
  playing = null;
  $("play").textContent = "Play";
  $("play").setAttribute("aria-pressed", "false");
}

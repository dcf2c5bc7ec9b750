// The studio page: lists the scene's tools, opens a tool's panel as the host draws it, shows its
// edits live in the preview, and keeps, undoes and saves the scene's edits. This module wires
// the page's controls and keys to the modules that do the work.
import {api, serverStopped} from "./api.js";
import {$, showFailure} from "./dom.js";
import {scrubFrame, togglePlay} from "./live.js";
import {loadOutline, redo, undo} from "./outline.js";
import {accept, cancel} from "./panel.js";
import {render} from "./preview.js";
import {state} from "./state.js";
import {setUpViewer} from "./viewer.js";

async function save() {
  try {
    const name = $("save-as").value.trim();
    const answer = await api("/api/save", name ? {as: name} : {});
    $("save-status").textContent = `saved ${answer.saved}`;
    await loadOutline();
  } catch (error) { showFailure($("save-status"), error); }
}

// Edits an earlier run kept when it was stopped: restored as unsaved edits, or thrown away.
async function keptEdits(path) {
  try {
    await api(path, {});
    await loadOutline();
    render();
  } catch (error) { showFailure($("recovery-status"), error); }
}

// Keys: Enter is OK and Esc is Cancel in a panel; Ctrl-Z undoes and Ctrl-Shift-Z (or Ctrl-Y)
// redoes outside the text fields.
function onKey(event) {
  const target = event.target;
  const typing = target.matches("input[type=text], input[type=number], #save-as, #choose");
  if (state.panel && event.key === "Escape") {
    event.preventDefault();
    cancel();
  } else if (state.panel && event.key === "Enter" && !target.matches("button, select, #save-as")) {
    event.preventDefault();
    if (target.blur) target.blur();  // a field's last change first
    accept();
  } else if ((event.ctrlKey || event.metaKey) && !typing) {
    const key = event.key.toLowerCase();
    if (key === "z" && !event.shiftKey) { event.preventDefault(); undo(); }
    if ((key === "z" && event.shiftKey) || key === "y") { event.preventDefault(); redo(); }
  }
}

$("frame").addEventListener("input", scrubFrame);
$("play").addEventListener("click", togglePlay);
$("restore").addEventListener("click", () => keptEdits("/api/recovery/restore"));
$("discard").addEventListener("click", () => keptEdits("/api/recovery/discard"));
$("size").addEventListener("change", () => render());
$("stop").addEventListener("click", () => {
  if (state.render) api("/api/render/stop", {ticket: state.render.ticket}).catch(() => {});
});
$("ok").addEventListener("click", accept);
$("cancel").addEventListener("click", cancel);
$("save").addEventListener("click", save);
$("undo").addEventListener("click", undo);
$("redo").addEventListener("click", redo);
document.addEventListener("keydown", onKey);
// Leaving with unsaved changes asks first.
window.addEventListener("beforeunload", (event) => {
  if (state.outline && state.outline.unsaved) event.preventDefault();
});
// A server that has stopped is noticed without a click.
setInterval(() => fetch("/favicon.ico").catch(serverStopped), 3000);
setUpViewer();
loadOutline().then(render).catch((error) => showFailure($("items"), error));
// The preview timings, for scripts/studio-timing.js.
window.studioTimings = state.timings;

// The open panel: a tool's panel as the host draws it (the server runs the module's own panel
// code) with the page's fields over it, its edits shown live in the preview, OK and Cancel;
// and a command's panel, run on OK.
import {api} from "./api.js";
import {$, element, showFailure, showMessages} from "./dom.js";
import {controlNames, field} from "./fields.js";
import {followChange} from "./live.js";
import {loadOutline} from "./outline.js";
import {previewSize, render} from "./preview.js";
import {state} from "./state.js";
import {pinBeforeEdits} from "./viewer.js";

export async function openPanel(tool) {
  try {
    const answer = await api("/api/panel", {tool: tool.place, id: tool.id, actions: [], accept: false});
    state.panel = {tool: tool.place, id: tool.id, records: null, live: null, edits: []};
    pinBeforeEdits();
    showPanel(answer);
    await loadOutline();
  } catch (error) {
    if (error.status === 409) await loadOutline();
    showFailure($("messages"), error);
  }
}

// A command's panel: shown first (the run is cancelled), then run again with the edits on OK.
export async function openCommand(server) {
  try {
    const answer = await api("/api/command", commandRequest(server, {actions: [], accept: false}));
    if (!answer.title) {  // a command without a panel has done its work
      closePanel();
      showMessages(answer.messages, answer.status);
      return;
    }
    state.panel = {command: server, edits: []};
    showPanel(answer);
  } catch (error) { showFailure($("messages"), error); }
}

function commandRequest(server, extra) {
  const request = {command: server, frame: Number($("frame").value), ...extra};
  const path = $("choose").value.trim();
  if (path) request.choose = [path];
  return request;
}

export function closePanel() {
  const hadTool = state.panel && state.panel.tool;
  state.panel = null;
  $("panel-view").replaceChildren();
  $("panel-view").style.height = "";
  $("panel-view").style.width = "";
  $("panel-view").style.maxHeight = "";
  $("panel-actions").hidden = true;
  $("as-settings").hidden = true;
  $("panel-title").textContent = "Panel";
  document.querySelector("#panel .hint").hidden = false;
  for (const row of document.querySelectorAll(".tool.open")) row.classList.remove("open");
  return hadTool;
}

// A control's new value: kept with the panel's edits, and the preview follows. A value the
// control cannot hold is refused where it was typed, and the edits keep the last one it took.
function edit(name, value, field, why) {
  if (why) {
    $("messages").replaceChildren(element("div", {class: "message error"}, why));
    return;
  }
  state.panel.edits = state.panel.edits.filter((e) => e.set !== name);
  state.panel.edits.push({set: name, value: String(value)});
  field.classList.add("edited");
  // A tool's change renders the preview; a command's shows its readouts, whatever renders.
  if (state.panel.tool) followChange(panelWithEdits, true);
  else panelWithEdits();
}

// The panel with the edits so far (a command's panel shows its readouts; it runs on OK); for a
// tool, the records they make, which the preview then shows. Resolves to whether it is to.
async function panelWithEdits() {
  const panel = state.panel;
  if (!panel) return false;
  const asked = panel.asked = (panel.asked || 0) + 1;
  try {
    const answer = await panelCall({actions: panel.edits, accept: Boolean(panel.tool)});
    if (state.panel !== panel || asked < (panel.shown || 0)) return false;  // a newer one shows
    panel.shown = asked;
    showPicture(answer);
    showMessages(answer.messages, answer.status);
    if (!panel.tool) return false;
    panel.live = answer.records;
    return true;
  } catch (error) {
    if (error.status === 409) { closePanel(); await loadOutline(); }
    showFailure($("messages"), error);
    return false;
  }
}


// How many page pixels a panel pixel takes: a whole number of device pixels, so that the
// host's pixel font stays sharp (never a fraction, which smears and merges letters). One
// pixel of the display (at least one page pixel's worth on a dense screen), or two where the
// panel's column has room for that; a panel wider than its column scrolls inside it.
export function panelScale(panelWidth, room, ratio) {
  const one = Math.max(1, Math.round(ratio));
  const device = panelWidth * 2 * one <= room * ratio ? 2 * one : one;
  return device / ratio;
}

// The panel's box ends within the window, with its OK and Cancel below it in view too, so that
// reaching a field scrolls the panel inside the box and never the page (and the preview).
function fitPanelView() {
  const view = $("panel-view");
  const below = $("panel-actions").offsetHeight + 24;
  const room = window.innerHeight - view.getBoundingClientRect().top - below;
  view.style.maxHeight = `${Math.max(room, 96)}px`;
}

function panelRoom() {
  const column = $("panel");
  const style = getComputedStyle(column);
  return column.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
}

// The panel's picture sized, and its fields placed over their boxes, at the scale its column
// allows now: when it opens, and again when the window changes (a resize, the browser's zoom).
function placePanel() {
  const view = $("panel-view");
  const picture = $("panel-picture");
  if (!picture) return;
  const ratio = window.devicePixelRatio || 1;
  const width = Number(view.dataset.width), height = Number(view.dataset.height);
  const scale = panelScale(width, panelRoom(), ratio);
  view.style.width = `${width * scale}px`;
  view.style.height = `${height * scale}px`;
  view.style.setProperty("--scale", scale);
  view.dataset.scale = scale * ratio;  // device pixels a panel pixel
  picture.width = width * scale;
  picture.height = height * scale;
  for (const node of view.querySelectorAll(".field")) {
    const box = JSON.parse(node.dataset.box);
    Object.assign(node.style, {left: `${box.x * scale}px`, top: `${box.y * scale}px`,
                               width: `${box.width * scale}px`, height: `${box.height * scale}px`});
  }
  fitPanelView();
}
window.addEventListener("resize", placePanel);

function showPanel(answer) {
  $("panel-title").textContent = answer.title ? `${answer.server}: ${answer.title}` : answer.server;
  const view = $("panel-view");
  view.dataset.width = answer.width;
  view.dataset.height = answer.height;
  const picture = element("img", {id: "panel-picture", alt: `the panel of ${answer.server}`});
  picture.src = answer.picture;
  view.replaceChildren(picture);
  const names = controlNames(answer.controls);
  if (state.panel) state.panel.fields = {};
  answer.controls.forEach((control, index) => {
    const name = names[index];
    const node = field(control, name, (input, value, why) => edit(name, value, input, why), press);
    if (!node) return;
    if (state.panel) state.panel.fields[names[index]] = node;
    node.classList.add("field");
    node.dataset.box = JSON.stringify(control.field);
    view.append(node);
  });
  $("panel-actions").hidden = false;
  showNamedSettings(answer);
  showMessages(answer.messages, answer.status);
  document.querySelector("#panel .hint").hidden = true;
  placePanel();
}

// The panel's picture as the tool now draws it, and the values the tool set itself (a
// distance readout, say) in their fields; what the user has changed stays as it is.
function showPicture(answer) {
  const picture = $("panel-picture");
  if (picture) picture.src = answer.picture;
  const fields = (state.panel && state.panel.fields) || {};
  const edited = new Set(state.panel ? state.panel.edits.map((e) => e.set) : []);
  controlNames(answer.controls).forEach((name, index) => {
    const node = fields[name];
    if (!node || edited.has(name) || node.contains(document.activeElement)) return;
    const value = answer.controls[index].value;
    if (node.type === "checkbox") node.checked = value !== 0;
    else if (node.classList.contains("rgb")) node.querySelectorAll("input").forEach((p, i) => { p.value = value[i]; });
    else if ("value" in node && node.tagName !== "BUTTON") node.value = value === null ? "(none)" : value;
  });
  showNamedSettings(answer);
}

// The panel's values as named settings, the way a scene file's "settings" and --set take
// them: by label (without its closing colon; a repeated one as LABEL[N]), a list's entry and
// an item by name, a check box on or off.
function namedSettings(controls) {
  const names = controlNames(controls.map((c) => ({...c, label: c.label.replace(/\s*:\s*$/, "")})));
  const settings = {};
  controls.forEach((c, i) => {
    const v = c.value;
    switch (c.type) {
      case "ButtonControl": case "AreaControl": case "TextControl": return;
      case "PopupControl": case "ChoiceControl": settings[names[i]] = (c.choices || [])[v] ?? v; return;
      case "BoolControl": settings[names[i]] = v ? "on" : "off"; return;
      case "MiniRGBControl": settings[names[i]] = v.join(","); return;
      case "LWListControl": settings[names[i]] = v === null ? "(none)" : v; return;
      default: settings[names[i]] = v;
    }
  });
  return settings;
}

// The panel's values as the scene file's "settings", and as a command line that renders what
// the preview shows: the scene at the preview's frame and size with this tool tuned in place
// (a tool on an item found by --object, a shader by --object and --surface).
function showNamedSettings(answer) {
  if (!state.panel || !state.panel.tool) {
    $("as-settings").hidden = true;
    return;
  }
  const settings = namedSettings(answer.controls);
  const quote = (text) => `'${String(text).replace(/'/g, "'\\''")}'`;
  const words = ["glimmerhost render", quote(state.outline.file), "-o preview.png",
    `--frame ${Number($("frame").value)}`];
  const size = previewSize();
  words.push(`--size ${size.width}x${size.height}`, `--server ${quote(answer.server)}`);
  const place = state.panel.tool.match(/^\/(objects|lights|cameras)\/(\d+)(?:\/surfaces\/(\d+))?/);
  if (place) {
    const item = state.outline.items.filter((i) => `${i.kind}s` === place[1])[Number(place[2])];
    words.push(`--object ${quote(item.name)}`);
    if (place[3] !== undefined) words.push(`--surface ${quote(item.surfaces[Number(place[3])].name)}`);
  }
  for (const [k, v] of Object.entries(settings)) words.push(`--set ${quote(`${k}=${v}`)}`);
  $("settings-text").textContent =
    `"settings": ${JSON.stringify(settings, null, 2)}\n\n${words.join(" ")}`;
  $("as-settings").hidden = false;
}

// The request for the open panel: a tool's, or a command's.
function panelCall(extra) {
  if (state.panel.command) return api("/api/command", commandRequest(state.panel.command, extra));
  return api("/api/panel", panelRequest(extra));
}

function panelRequest(extra) {
  const request = {tool: state.panel.tool, id: state.panel.id, ...extra};
  if (state.panel.records) request.records = state.panel.records;
  const path = $("choose").value.trim();
  if (path) request.choose = [path];
  return request;
}

// A button does its work at once: the edits so far and the press, on a working copy that OK
// keeps and Cancel drops.
async function press(name) {
  try {
    const answer = await panelCall({actions: [...state.panel.edits, {press: name}], accept: true});
    if (state.panel.tool) {
      state.panel.records = answer.records || state.panel.records;
      state.panel.live = state.panel.records;
      state.panel.edits = [];
    }
    showPanel(answer);
    if (state.panel.tool) render();
  } catch (error) { showFailure($("messages"), error); }
}

// OK: the panel's edits become the tool's records (a scene edit, which undo takes back).
export async function accept() {
  if (!state.panel) return;
  const refused = document.querySelector("#panel-view .invalid");
  if (refused) {
    $("messages").replaceChildren(element("div", {class: "message error"},
                                          `${refused.dataset.refusal}; OK waits for a value it takes`));
    return;
  }
  try {
    if (state.panel.command) {
      const answer = await panelCall({actions: state.panel.edits, accept: true});
      closePanel();
      showMessages(answer.messages, answer.status);
      return;
    }
    const answer = await api("/api/panel", panelRequest({
      actions: state.panel.edits, accept: true, commit: true}));
    const place = state.panel.tool;
    closePanel();
    await loadOutline();
    showMessages(answer.messages, answer.status);
    if (answer.accepted) $("messages").prepend(element("div", {class: "message"}, `${place}: kept`));
    render();
  } catch (error) {
    if (error.status === 409) { closePanel(); await loadOutline(); }
    showFailure($("messages"), error);
  }
}

// Cancel: the tool keeps the records it had when the panel opened, and the preview shows them.
export function cancel() {
  if (!state.panel) return;
  const tool = closePanel();
  $("messages").replaceChildren();
  if (tool) render();
}


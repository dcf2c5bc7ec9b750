// The studio page: lists the scene's tools, opens a tool's panel as the host draws it (the
// server runs the module's own panel code), re-renders the preview as the panel's controls
// change, and keeps, undoes and saves the scene's edits.
"use strict";

const state = {
  outline: null,
  // The open panel: {tool, id, records (after a button's work, else null), edits, live
  // (the records the edits make, for the preview)} or {command, edits}.
  panel: null,
  render: null,      // the preview render under way: {ticket}
  before: false,     // the preview shows the open panel's tool left out
  live: {busy: false, wanted: false, pending: null},
  changedAt: null,   // when the control whose preview is coming changed
  timings: [],       // milliseconds from a control's change to its preview, for the record
};

const $ = (id) => document.getElementById(id);

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

// The token this page was served with: the server answers its API only to the page.
const token = document.querySelector('meta[name="studio-token"]').content;

// A request to the server; a server that no longer answers is said so on the page.
async function request(path, body, signal) {
  const options = body === undefined ? {headers: {"X-Studio-Token": token}} : {
    method: "POST",
    headers: {"Content-Type": "application/json", "X-Studio-Token": token},
    body: JSON.stringify(body),
  };
  try {
    return await fetch(path, {...options, signal});
  } catch (error) {
    if (error.name === "AbortError") throw error;
    serverStopped();
    throw new Error("the studio server does not answer");
  }
}

async function api(path, body) {
  const response = await request(path, body);
  const answer = await response.json();
  if (!response.ok) {
    const error = new Error(answer.error || response.statusText);
    error.status = response.status;
    throw error;
  }
  return answer;
}

function serverStopped() {
  $("stopped").hidden = false;
}

function showFailure(where, error) {
  where.replaceChildren(element("span", {class: "failure"}, String(error.message || error)));
}

// The scene's items, each with the tools it has and one "+" menu for the tools it can take.
// Lists asked for one after the other may come back in another order: the newest is drawn.
let outlinesAsked = 0;
async function loadOutline() {
  const asked = ++outlinesAsked;
  const outline = await api("/api/scene");
  if (asked !== outlinesAsked) return;
  state.outline = outline;
  $("scene-file").textContent = outline.file;
  $("unsaved").hidden = !outline.unsaved;
  document.title = `${outline.unsaved ? "* " : ""}glimmerhost studio`;
  $("undo").disabled = !outline.canUndo;
  $("redo").disabled = !outline.canRedo;
  const frame = $("frame");
  frame.min = outline.settings.firstFrame;
  frame.max = Math.max(outline.settings.lastFrame, outline.settings.firstFrame);
  $("frame-number").textContent = frame.value;
  $("size-scene").textContent = `scene's own (${outline.settings.width} × ${outline.settings.height})`;
  const items = $("items");
  items.replaceChildren();
  for (const item of outline.items) {
    const stacks = (item.surfaces || []).map((s) => ({...s, name: `surface ${s.name}`}));
    stacks.push({...item.motion, name: "motion"});
    if (item.replacement) {
      const slot = item.replacement;
      stacks.push({stack: slot.stack, class: slot.class, name: "replacement", single: true,
                   tools: slot.tool ? [slot.tool] : []});
    }
    items.append(itemView(`${item.kind} ${item.name}`, stacks));
  }
  items.append(itemView("image filters", [{...outline.filters, name: "filter"}]));
  // The module's commands, run over the scene at the slider's frame.
  const commands = element("div", {class: "item"}, element("h3", {}, "commands"));
  for (const server of outline.commands || []) {
    commands.append(element("div", {class: "tool", "data-server": server},
                            element("code", {title: server}, shortName(server)),
                            element("button", {onclick: () => openCommand(server),
                                               "aria-label": `Run ${server}`}, "Run")));
  }
  items.append(commands);
  if (state.panel && state.panel.tool && !findTool(state.panel.id)) closePanel();
}

function findTool(id) {
  const all = [];
  for (const item of state.outline.items) {
    for (const surface of item.surfaces || []) all.push(...surface.tools);
    all.push(...item.motion.tools);
    if (item.replacement && item.replacement.tool) all.push(item.replacement.tool);
  }
  all.push(...state.outline.filters.tools);
  return all.find((tool) => tool.id === id);
}

function itemView(title, stacks) {
  const view = element("div", {class: "item"}, element("h3", {}, title));
  for (const stack of stacks) {
    if (!stack.tools.length) continue;
    view.append(element("div", {class: "where"}, stack.name));
    stack.tools.forEach((tool, index) => view.append(toolRow(stack, tool, index)));
  }
  view.append(addMenu(title, stacks));
  return view;
}

// A server as the list shows it: without the module's prefix (the full name in its title).
const shortName = (server) => server.replace(/^[^_]*_/, "");

function toolRow(stack, tool, index) {
  const actions = element("span", {class: "actions"});
  if (tool.panel) {
    actions.append(element("button", {onclick: () => openPanel(tool), "aria-label": `Panel of ${tool.server}`}, "Panel"));
  }
  if (!stack.single && stack.tools.length > 1) {
    const up = element("button", {onclick: () => moveTool(tool, -1), "aria-label": `Move ${tool.server} up`, title: "Move up"}, "↑");
    const down = element("button", {onclick: () => moveTool(tool, 1), "aria-label": `Move ${tool.server} down`, title: "Move down"}, "↓");
    up.disabled = index === 0;
    down.disabled = index === stack.tools.length - 1;
    actions.append(up, down);
  }
  actions.append(element("button", {onclick: () => removeTool(tool), "aria-label": `Remove ${tool.server}`, title: "Remove"}, "×"));
  const row = element("div", {class: "tool", "data-server": tool.server},
                      element("code", {title: tool.server}, shortName(tool.server)), actions);
  if (state.panel && state.panel.id === tool.id) row.classList.add("open");
  return row;
}

// One menu per item: its stacks, each with the servers it can take, as buttons (a menu that
// a keyboard can walk through without adding a tool at every step).
function addMenu(title, stacks) {
  const menu = element("div", {class: "menu", role: "group", "aria-label": `Tools to add to ${title}`});
  for (const stack of stacks) {
    if (stack.single && stack.tools.length) continue;
    const choices = element("div", {class: "choices"});
    for (const server of state.outline.servers[stack.class]) {
      choices.append(element("button", {title: server, "aria-label": `Add ${server} (${stack.name}, ${title})`,
                                        onclick: () => sceneEdit("/api/tool/add", {stack: stack.stack, server})},
                             shortName(server)));
    }
    menu.append(element("div", {class: "where"}, stack.name), choices);
  }
  return element("details", {class: "add"}, element("summary", {}, "+ add a tool"), menu);
}

// A change of the scene list; a tool that has moved or gone meanwhile (409) redraws the list.
async function sceneEdit(path, body) {
  try {
    await api(path, body);
    await loadOutline();
    render();
  } catch (error) {
    if (error.status === 409) await loadOutline();
    showFailure($("messages"), error);
  }
}

const removeTool = (tool) => sceneEdit("/api/tool/remove", {tool: tool.place, id: tool.id});
const moveTool = (tool, by) => sceneEdit("/api/tool/move", {tool: tool.place, id: tool.id, by});
const undo = () => sceneEdit("/api/undo", {});
const redo = () => sceneEdit("/api/redo", {});

// Controls are named as a script names them: a repeated label gets "[N]".
function controlNames(controls) {
  const seen = {}, total = {};
  for (const c of controls) total[c.label] = (total[c.label] || 0) + 1;
  return controls.map((c) => {
    seen[c.label] = (seen[c.label] || 0) + 1;
    return total[c.label] > 1 ? `${c.label}[${seen[c.label]}]` : c.label;
  });
}

async function openPanel(tool) {
  try {
    const answer = await api("/api/panel", {tool: tool.place, id: tool.id, actions: [], accept: false});
    state.panel = {tool: tool.place, id: tool.id, records: null, live: null, edits: []};
    state.before = false;
    showPanel(answer);
    await loadOutline();
  } catch (error) {
    if (error.status === 409) await loadOutline();
    showFailure($("messages"), error);
  }
}

// A command's panel: shown first (the run is cancelled), then run again with the edits on OK.
async function openCommand(server) {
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

function closePanel() {
  const hadTool = state.panel && state.panel.tool;
  state.panel = null;
  state.before = false;
  $("panel-view").replaceChildren();
  $("panel-view").style.height = "";
  $("panel-actions").hidden = true;
  $("as-settings").hidden = true;
  $("panel-title").textContent = "Panel";
  document.querySelector("#panel .hint").hidden = false;
  $("before-after").disabled = true;
  $("before-after").setAttribute("aria-pressed", "false");
  for (const row of document.querySelectorAll(".tool.open")) row.classList.remove("open");
  return hadTool;
}

// A control's new value: kept with the panel's edits, and the preview follows.
function edit(name, value, field) {
  state.panel.edits = state.panel.edits.filter((e) => e.set !== name);
  state.panel.edits.push({set: name, value: String(value)});
  field.classList.add("edited");
  if (state.panel.tool) state.changedAt = performance.now();
  liveUpdate();
}

// The panel with the edits so far, and for a tool the preview with the records they make (a
// command's panel shows its readouts; it runs on OK): one update at a time, the newest change
// taken when one finishes, a preview under way replaced.
async function liveUpdate() {
  const live = state.live;
  live.wanted = true;
  if (live.busy) return;
  live.busy = true;
  try {
    while (live.wanted && state.panel) {
      live.wanted = false;
      const panel = state.panel;
      const answer = await panelCall({actions: panel.edits, accept: Boolean(panel.tool)});
      if (state.panel !== panel) break;
      showPicture(answer);
      showMessages(answer.messages, answer.status);
      if (!panel.tool) continue;
      panel.live = answer.records;
      if (!live.wanted) render();
    }
  } catch (error) {
    if (error.status === 409) { closePanel(); await loadOutline(); }
    showFailure($("messages"), error);
  } finally {
    live.busy = false;
  }
}

// One field per control, laid over the box the panel's picture draws it in.
function field(control, name) {
  const value = control.value;
  const change = (event, v) => edit(name, v, event.currentTarget);
  const label = {"aria-label": name, title: name};
  switch (control.type) {
    case "FloatControl":
    case "NumControl":
      return element("input", {type: "number", step: "any", value, ...label,
                               oninput: (e) => change(e, e.target.value)});
    case "SliderControl":
      return element("input", {type: "range", min: control.min, max: control.max, value, ...label,
                               oninput: (e) => change(e, e.target.value)});
    case "BoolControl": {
      const box = element("input", {type: "checkbox", ...label, oninput: (e) => change(e, e.target.checked ? 1 : 0)});
      box.checked = value !== 0;
      return box;
    }
    case "PopupControl":
    case "ChoiceControl": {
      const list = element("select", {...label, oninput: (e) => change(e, e.target.value)});
      (control.choices || []).forEach((text, index) => {
        const option = element("option", {value: index}, text);
        if (index === value) option.selected = true;
        list.append(option);
      });
      return list;
    }
    case "LWListControl": {
      const list = element("select", {...label, oninput: (e) => change(e, e.target.value)});
      list.append(element("option", {value: "(none)"}, "(none)"));
      for (const item of control.items || []) {
        const option = element("option", {value: item}, item);
        if (item === value) option.selected = true;
        list.append(option);
      }
      return list;
    }
    case "MiniRGBControl": {
      const parts = value.map((v, i) => element("input", {type: "number", value: v,
                                                           "aria-label": `${name} ${"RGB"[i]}`}));
      const group = element("span", {class: "rgb", role: "group", ...label}, ...parts);
      for (const part of parts) {
        part.addEventListener("input", () => edit(name, parts.map((p) => p.value).join(","), group));
      }
      return group;
    }
    case "EditControl":
      return element("input", {type: "text", value, ...label, onchange: (e) => change(e, e.target.value)});
    case "ButtonControl":
      return element("button", {type: "button", onclick: () => press(name)}, control.label);
    case "AreaControl":
      return element("button", {type: "button", class: "area", ...label, onclick: () => press(name)});
    default:  // text and the like: the picture shows them
      return null;
  }
}

// How many page pixels a panel pixel takes: what the panel's column allows, from 0.75 (a wide
// panel in a narrow window, which then scrolls) to 1.5.
function panelScale(answer) {
  const room = $("panel").clientWidth - 32;
  return Math.max(0.75, Math.min(1.5, room / Math.max(1, answer.width)));
}

function showPanel(answer) {
  $("panel-title").textContent = answer.title ? `${answer.server}: ${answer.title}` : answer.server;
  const view = $("panel-view");
  const scale = panelScale(answer);
  view.style.width = `${answer.width * scale}px`;
  view.style.height = `${answer.height * scale}px`;
  view.style.setProperty("--scale", scale);
  const picture = element("img", {id: "panel-picture", alt: `the panel of ${answer.server}`,
                                  width: answer.width * scale, height: answer.height * scale});
  picture.src = answer.picture;
  view.replaceChildren(picture);
  const names = controlNames(answer.controls);
  if (state.panel) state.panel.fields = {};
  answer.controls.forEach((control, index) => {
    const node = field(control, names[index]);
    if (!node) return;
    if (state.panel) state.panel.fields[names[index]] = node;
    const box = control.field;
    node.classList.add("field");
    Object.assign(node.style, {left: `${box.x * scale}px`, top: `${box.y * scale}px`,
                               width: `${box.width * scale}px`, height: `${box.height * scale}px`});
    view.append(node);
  });
  $("panel-actions").hidden = false;
  $("before-after").disabled = !(state.panel && state.panel.tool);
  showNamedSettings(answer);
  showMessages(answer.messages, answer.status);
  document.querySelector("#panel .hint").hidden = true;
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

// Messages as the host shows them: one box each, errors marked; a tool that ended with a
// failure status says so too.
function showMessages(messages, status = 0) {
  const boxes = (messages || []).map((m) =>
    element("div", {class: `message ${m.kind}`}, `${m.kind}: ${m.lines.join("\n")}`));
  if (status) boxes.push(element("div", {class: "message error"}, `the tool ended with status ${status}`));
  $("messages").replaceChildren(...boxes);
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
async function accept() {
  if (!state.panel) return;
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
function cancel() {
  if (!state.panel) return;
  const tool = closePanel();
  $("messages").replaceChildren();
  if (tool) render();
}

function previewSize() {
  const settings = state.outline.settings;
  const choice = $("size").value;
  if (choice === "scene") return {width: settings.width, height: settings.height};
  const width = Number(choice);
  return {width, height: Math.max(1, Math.round(width * settings.height / settings.width))};
}

function newTicket() {
  return Array.from(crypto.getRandomValues(new Uint8Array(12)), (b) => b.toString(16).padStart(2, "0")).join("");
}

// Renders the current frame: the scene, or with the open panel's working records (or without
// its tool, for "before"). A newer render stops the one under way; the rows are drawn as they
// come, and the finished picture replaces them.
async function render() {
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
    if (state.before) body.bypass = true;
    else if (panel.live) body.records = panel.live;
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
    $("progress").value = $("progress").max;
    const took = response.headers.get("X-Render-Milliseconds");
    let said = `frame ${body.frame}${body.bypass ? " before the tool" : ""} in ${took} ms`;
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
    } catch (error) { return; }
  }
}

async function save() {
  try {
    const name = $("save-as").value.trim();
    const answer = await api("/api/save", name ? {as: name} : {});
    $("save-status").textContent = `saved ${answer.saved} (${answer.note})`;
    await loadOutline();
  } catch (error) { showFailure($("save-status"), error); }
}

// The before/after toggle: the preview without the open panel's tool, and with it again.
function toggleBefore() {
  if (!state.panel || !state.panel.tool) return;
  state.before = !state.before;
  $("before-after").setAttribute("aria-pressed", String(state.before));
  render();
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

$("frame").addEventListener("input", (e) => { $("frame-number").textContent = e.target.value; });
$("frame").addEventListener("change", () => render());
$("size").addEventListener("change", () => render());
$("stop").addEventListener("click", () => {
  if (state.render) api("/api/render/stop", {ticket: state.render.ticket}).catch(() => {});
});
$("before-after").addEventListener("click", toggleBefore);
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
loadOutline().then(render).catch((error) => showFailure($("items"), error));

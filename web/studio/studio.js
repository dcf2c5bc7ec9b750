// The studio page: lists the scene's tools, opens a tool's panel through the server (which
// runs the module's own panel code), renders the preview and saves the scene.
"use strict";

const state = {
  outline: null,
  panel: null,       // {tool, records (after a button's work, else null), controls, edits}
  rendering: false,
  renderAgain: false,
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

async function api(path, body) {
  const options = body === undefined ? {headers: {"X-Studio-Token": token}} : {
    method: "POST",
    headers: {"Content-Type": "application/json", "X-Studio-Token": token},
    body: JSON.stringify(body),
  };
  const response = await fetch(path, options);
  const answer = await response.json();
  if (!response.ok) {
    const error = new Error(answer.error || response.statusText);
    error.status = response.status;
    throw error;
  }
  return answer;
}

function showFailure(where, error) {
  where.replaceChildren(element("span", {class: "failure"}, String(error.message || error)));
}

// The scene's items, each stack with its tools and a way to add one.
async function loadOutline() {
  state.outline = await api("/api/scene");
  const outline = state.outline;
  $("scene-file").textContent = outline.file;
  const frame = $("frame");
  frame.min = outline.settings.firstFrame;
  frame.max = Math.max(outline.settings.lastFrame, outline.settings.firstFrame);
  $("frame-number").textContent = frame.value;
  const items = $("items");
  items.replaceChildren();
  for (const item of outline.items) {
    const box = element("div", {class: "item"}, element("b", {}, `${item.kind} ${item.name}`));
    for (const surface of item.surfaces || []) box.append(stackView(`surface ${surface.name}`, surface));
    box.append(stackView("motion", item.motion));
    if (item.replacement) {
      const slot = item.replacement;
      box.append(stackView("replacement", {stack: slot.stack, class: slot.class,
                                           tools: slot.tool ? [slot.tool] : [], single: true}));
    }
    items.append(box);
  }
  items.append(element("div", {class: "item"}, element("b", {}, "image filters"),
                       stackView("filters", outline.filters)));
  // The module's commands, run over the scene at the slider's frame.
  const commands = element("div", {class: "stack"});
  for (const server of outline.commands || []) {
    commands.append(element("div", {class: "tool"}, element("code", {}, server),
                            element("button", {onclick: () => openCommand(server)}, "Run")));
  }
  items.append(element("div", {class: "item"}, element("b", {}, "commands"), commands));
}

function stackView(name, stack) {
  const view = element("div", {class: "stack"}, element("span", {class: "name"}, name));
  for (const tool of stack.tools) {
    const row = element("div", {class: "tool"}, element("code", {}, tool.server));
    if (tool.panel) row.append(element("button", {onclick: () => openPanel(tool)}, "Panel"));
    row.append(element("button", {onclick: () => removeTool(tool)}, "Remove"));
    view.append(row);
  }
  if (!stack.single || stack.tools.length === 0) {
    const choice = element("select", {});
    for (const server of state.outline.servers[stack.class]) choice.append(element("option", {}, server));
    view.append(element("div", {class: "add"}, choice,
                        element("button", {onclick: () => addTool(stack.stack, choice.value)}, "Add")));
  }
  return view;
}

async function addTool(stack, server) {
  try {
    await api("/api/tool/add", {stack, server});
    await loadOutline();
    render();
  } catch (error) { showFailure($("messages"), error); }
}

async function removeTool(tool) {
  try {
    await api("/api/tool/remove", {tool: tool.place, id: tool.id});
    if (state.panel && state.panel.id === tool.id) closePanel();
    await loadOutline();
    render();
  } catch (error) { await showStaleOrFailure(error); }
}

// A tool the page named has moved or gone (the scene changed since the list was drawn): the
// list is drawn again and the panel closed; any other failure is shown.
async function showStaleOrFailure(error) {
  if (error.status !== 409) return showFailure($("messages"), error);
  closePanel();
  await loadOutline();
  render();
  showFailure($("messages"), error);
}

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
    state.panel = {tool: tool.place, id: tool.id, records: null, controls: answer.controls, edits: []};
    showPanel(answer);
  } catch (error) { await showStaleOrFailure(error); }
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
    state.panel = {command: server, controls: answer.controls, edits: []};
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
  state.panel = null;
  $("controls").replaceChildren();
  $("panel-actions").hidden = true;
  $("panel-title").textContent = "Panel";
}

function edit(name, value, row) {
  const edits = state.panel.edits.filter((e) => e.set !== name);
  edits.push({set: name, value: String(value)});
  state.panel.edits = edits;
  row.classList.add("edited");
}

// One field per control, as the panel shows it.
function field(control, name, row) {
  const change = (value) => edit(name, value, row);
  const value = control.value;
  switch (control.type) {
    case "FloatControl":
    case "NumControl":
      return element("input", {type: "number", step: "any", value,
                               onchange: (e) => change(e.target.value)});
    case "SliderControl": {
      const out = element("output", {}, String(value));
      const slider = element("input", {type: "range", min: control.min, max: control.max, value,
                                       oninput: (e) => { out.value = e.target.value; },
                                       onchange: (e) => change(e.target.value)});
      return element("span", {}, slider, " ", out);
    }
    case "BoolControl": {
      const box = element("input", {type: "checkbox", onchange: (e) => change(e.target.checked ? 1 : 0)});
      box.checked = value !== 0;
      return box;
    }
    case "PopupControl":
    case "ChoiceControl": {
      const list = element("select", {onchange: (e) => change(e.target.value)});
      (control.choices || []).forEach((text, index) => {
        const option = element("option", {value: index}, text);
        if (index === value) option.selected = true;
        list.append(option);
      });
      return list;
    }
    case "LWListControl": {
      const list = element("select", {onchange: (e) => change(e.target.value)});
      list.append(element("option", {value: "(none)"}, "(none)"));
      for (const name of control.items || []) {
        const option = element("option", {value: name}, name);
        if (name === value) option.selected = true;
        list.append(option);
      }
      return list;
    }
    case "MiniRGBControl": {
      const parts = value.map((v) => element("input", {type: "number", value: v, style: "width:4em"}));
      for (const part of parts) {
        part.addEventListener("change", () => change(parts.map((p) => p.value).join(",")));
      }
      return element("span", {}, ...parts);
    }
    case "EditControl":
      return element("input", {type: "text", value, onchange: (e) => change(e.target.value)});
    case "TextControl":
      return element("pre", {}, (value || []).join("\n"));
    case "ButtonControl":
    case "AreaControl":
      return element("button", {type: "button", onclick: () => press(name)},
                     control.type === "AreaControl" ? "Click" : control.label);
    default:
      return element("span", {}, JSON.stringify(value));
  }
}

function showPanel(answer) {
  $("panel-title").textContent = answer.title ? `${answer.server}: ${answer.title}` : answer.server;
  const names = controlNames(answer.controls);
  const form = $("controls");
  form.replaceChildren();
  answer.controls.forEach((control, index) => {
    const row = element("div", {class: "control"});
    row.append(element("label", {}, control.type === "ButtonControl" ? "" : control.label),
               field(control, names[index], row));
    form.append(row);
  });
  $("panel-actions").hidden = false;
  showMessages(answer.messages, answer.status);
  document.querySelector("#panel .hint").hidden = true;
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
    state.panel.records = answer.records || state.panel.records;
    state.panel.edits = [];
    showPanel(answer);
  } catch (error) { showFailure($("messages"), error); }
}

async function accept() {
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
    await loadOutline();
    closePanel();
    showMessages(answer.messages, answer.status);
    if (answer.accepted) {
      $("messages").prepend(element("div", {class: "message"}, `${place}: kept`));
      render();
    }
  } catch (error) { await showStaleOrFailure(error); }
}

async function cancel() {
  try {
    const answer = await panelCall({actions: [], accept: false});
    closePanel();
    showMessages(answer.messages, answer.status);
  } catch (error) {
    closePanel();
    showFailure($("messages"), error);
  }
}

// Renders the current frame, with the progress polled until it is done; a render asked for
// while one runs follows it.
async function render() {
  if (state.rendering) { state.renderAgain = true; return; }
  state.rendering = true;
  $("stop").disabled = false;
  $("render-status").textContent = "rendering…";
  const settings = state.outline.settings;
  const width = 320, height = Math.max(1, Math.round(width * settings.height / settings.width));
  const poll = setInterval(async () => {
    try {
      const p = await api("/api/progress");
      if (p.rendering && p.rows) { $("progress").max = p.rows; $("progress").value = p.row; }
    } catch (error) { /* the next poll tries again */ }
  }, 150);
  try {
    const response = await fetch(`/api/render?frame=${$("frame").value}&width=${width}&height=${height}`,
                                 {headers: {"X-Studio-Token": token}});
    if (!response.ok) throw new Error((await response.json()).error);
    const took = response.headers.get("X-Render-Milliseconds");
    const picture = $("render");
    URL.revokeObjectURL(picture.src);
    picture.src = URL.createObjectURL(await response.blob());
    picture.width = width;
    picture.height = height;
    $("progress").value = $("progress").max;
    $("render-status").textContent = `frame ${$("frame").value} in ${took} ms`;
  } catch (error) {
    showFailure($("render-status"), error);
  } finally {
    clearInterval(poll);
    $("stop").disabled = true;
    state.rendering = false;
    if (state.renderAgain) { state.renderAgain = false; render(); }
  }
}

async function save() {
  try {
    const name = $("save-as").value.trim();
    const answer = await api("/api/save", name ? {as: name} : {});
    $("save-status").textContent = `saved ${answer.saved} (${answer.note})`;
  } catch (error) { showFailure($("save-status"), error); }
}

$("frame").addEventListener("input", (e) => { $("frame-number").textContent = e.target.value; });
$("frame").addEventListener("change", () => render());
$("stop").addEventListener("click", () => api("/api/render/stop", {}).catch(() => {}));
$("ok").addEventListener("click", accept);
$("cancel").addEventListener("click", cancel);
$("save").addEventListener("click", save);
loadOutline().then(render).catch((error) => showFailure($("items"), error));

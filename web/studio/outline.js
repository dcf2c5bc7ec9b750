// The scene list: the scene's items, each with the tools it has and one "+" menu for the tools
// it can take, the image filters and the module's commands; and the edits made from it.
import {api} from "./api.js";
import {$, element, showFailure} from "./dom.js";
import {closePanel, openCommand, openPanel} from "./panel.js";
import {render} from "./preview.js";
import {state} from "./state.js";

// The scene's items, each with the tools it has and one "+" menu for the tools it can take.
// Lists asked for one after the other may come back in another order: the newest is drawn.
let outlinesAsked = 0;
export async function loadOutline() {
  const asked = ++outlinesAsked;
  const outline = await api("/api/scene");
  if (asked !== outlinesAsked) return;
  state.outline = outline;
  $("scene-file").textContent = outline.file;
  $("unsaved").hidden = !outline.unsaved;
  $("recovery").hidden = !outline.recovery;
  $("recovery-file").textContent = outline.recovery || "";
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

export function findTool(id) {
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
export const shortName = (server) => server.replace(/^[^_]*_/, "");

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
export async function sceneEdit(path, body) {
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
export const undo = () => sceneEdit("/api/undo", {});
export const redo = () => sceneEdit("/api/redo", {});

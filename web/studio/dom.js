// Small helpers for the page's elements.

export const $ = (id) => document.getElementById(id);

export function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

export function showFailure(where, error) {
  where.replaceChildren(element("span", {class: "failure"}, String(error.message || error)));
}

// Messages as the host shows them: one box each, errors marked; a tool that ended with a
// failure status says so too.
export function showMessages(messages, status = 0) {
  const boxes = (messages || []).map((m) =>
    element("div", {class: `message ${m.kind}`}, `${m.kind}: ${m.lines.join("\n")}`));
  if (status) boxes.push(element("div", {class: "message error"}, `the tool ended with status ${status}`));
  $("messages").replaceChildren(...boxes);
}

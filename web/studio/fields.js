// The page's field for each control of a panel, and what values each takes: a field refuses
// what the control cannot hold, as the command line's --set does, and says the range.
import {element} from "./dom.js";

// Controls are named as a script names them: a repeated label gets "[N]".
export function controlNames(controls) {
  const seen = {}, total = {};
  for (const c of controls) total[c.label] = (total[c.label] || 0) + 1;
  return controls.map((c) => {
    seen[c.label] = (seen[c.label] || 0) + 1;
    return total[c.label] > 1 ? `${c.label}[${seen[c.label]}]` : c.label;
  });
}

const Lowest = -2147483648, Highest = 2147483647;

// What a control's typed values must be: whole or not, and from where to where (a control
// without a range takes any finite number; a whole number must fit in 32 bits).
export function valueRange(control) {
  const whole = control.type !== "FloatControl";
  const low = control.min ?? (whole ? Lowest : -Infinity);
  const high = control.max ?? (whole ? Highest : Infinity);
  const ranged = whole || control.min !== undefined || control.max !== undefined;
  const said = `${whole ? "a whole number" : ranged ? "a number" : "a finite number"}` +
               (ranged ? ` from ${low} to ${high}` : "");
  return {whole, low, high, said};
}

// Why the text is no value for the control, or null when it is one.
export function refusal(control, text) {
  const range = valueRange(control);
  const value = text.trim() === "" ? NaN : Number(text);
  if (!Number.isFinite(value) || (range.whole && !Number.isInteger(value)) ||
      value < range.low || value > range.high) {
    return `"${text}" is not ${range.said}`;
  }
  return null;
}

// Marks a field as holding a value its control refuses (with why), or not.
function mark(node, why) {
  node.classList.toggle("invalid", Boolean(why));
  node.setAttribute("aria-invalid", String(Boolean(why)));
  if (why) node.dataset.refusal = why;
  else delete node.dataset.refusal;
}

// A number field's change, with the refusal when the control cannot hold the value.
function numberInput(control, name, change, parts = null) {
  return (event) => {
    const node = event.currentTarget;
    const inputs = parts || [node];
    const why = inputs.map((input) => refusal(control, input.value)).find((w) => w) || null;
    const field = parts ? node.closest(".rgb") : node;
    mark(field, why ? `${name}: ${why}` : null);
    change(field, parts ? parts.map((p) => p.value).join(",") : node.value, why);
  };
}

// A number field scrubbed by dragging across it, as in a viewer's number boxes: each few pixels
// sideways step the value (Shift: finer), and every step is an input, which the preview
// follows. A press without a drag leaves the field to be typed in.
const ScrubStart = 3;  // pixels moved before a press becomes a drag
function scrubbable(input, range) {
  const perPixel = range.whole ? 0.25 : Number.isFinite(range.high - range.low) ? (range.high - range.low) / 400 : 0.01;
  input.addEventListener("pointerdown", (down) => {
    if (down.button !== 0) return;
    const start = Number(input.value) || 0;
    let scrubbing = false;
    const move = (event) => {
      const moved = event.clientX - down.clientX;
      if (!scrubbing && Math.abs(moved) < ScrubStart) return;
      if (!scrubbing) {
        scrubbing = true;
        input.setPointerCapture(down.pointerId);
        input.classList.add("scrubbing");
      }
      event.preventDefault();
      const raw = start + moved * perPixel * (event.shiftKey ? 0.1 : 1);
      const value = Math.min(range.high, Math.max(range.low, range.whole ? Math.round(raw) : Number(raw.toPrecision(6))));
      if (String(value) === input.value) return;
      input.value = String(value);
      input.dispatchEvent(new Event("input", {bubbles: true}));
    };
    const up = () => {
      input.removeEventListener("pointermove", move);
      input.classList.remove("scrubbing");
      if (scrubbing) input.dispatchEvent(new Event("change", {bubbles: true}));
    };
    input.addEventListener("pointermove", move);
    input.addEventListener("pointerup", up, {once: true});
    input.addEventListener("pointercancel", up, {once: true});
  });
}

// One field per control (null for text, which the picture shows); change(field, value, why)
// and press(name) take the user's work (why: the refusal of a value the control cannot hold).
export function field(control, name, change, press) {
  const value = control.value;
  const label = {"aria-label": name, title: name};
  const take = (event, v) => change(event.currentTarget, v);
  switch (control.type) {
    case "FloatControl":
    case "NumControl": {
      const range = valueRange(control);
      const attributes = {type: "number", step: range.whole ? 1 : "any", value, ...label,
                          title: `${name} ${range.said}`};
      if (Number.isFinite(range.low)) attributes.min = range.low;
      if (Number.isFinite(range.high)) attributes.max = range.high;
      const input = element("input", {...attributes, oninput: numberInput(control, name, change)});
      scrubbable(input, range);
      return input;
    }
    case "SliderControl":
      return element("input", {type: "range", min: control.min, max: control.max, value, ...label,
                               title: `${name} ${valueRange(control).said}`,
                               oninput: numberInput(control, name, change)});
    case "BoolControl": {
      const box = element("input", {type: "checkbox", ...label, oninput: (e) => take(e, e.target.checked ? 1 : 0)});
      box.checked = value !== 0;
      return box;
    }
    case "PopupControl":
    case "ChoiceControl": {
      const list = element("select", {...label, oninput: (e) => take(e, e.target.value)});
      (control.choices || []).forEach((text, index) => {
        const option = element("option", {value: index}, text);
        if (index === value) option.selected = true;
        list.append(option);
      });
      return list;
    }
    case "LWListControl": {
      const list = element("select", {...label, oninput: (e) => take(e, e.target.value)});
      list.append(element("option", {value: "(none)"}, "(none)"));
      for (const item of control.items || []) {
        const option = element("option", {value: item}, item);
        if (item === value) option.selected = true;
        list.append(option);
      }
      return list;
    }
    case "MiniRGBControl": {
      const parts = value.map((v, i) => element("input", {type: "number", step: 1, value: v,
                                                           "aria-label": `${name} ${"RGB"[i]}`}));
      const group = element("span", {class: "rgb", role: "group", ...label}, ...parts);
      const rgb = {type: "NumControl"};
      for (const part of parts) part.addEventListener("input", numberInput(rgb, name, change, parts));
      return group;
    }
    case "EditControl":
      return element("input", {type: "text", value, ...label, onchange: (e) => take(e, e.target.value)});
    case "ButtonControl":
      return element("button", {type: "button", onclick: () => press(name)}, control.label);
    case "AreaControl":
      return element("button", {type: "button", class: "area", ...label, onclick: () => press(name)});
    default:  // text and the like: the picture shows them
      return null;
  }
}

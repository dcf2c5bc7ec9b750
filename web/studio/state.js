// What the page holds between events.
export const state = {
  outline: null,
  // The open panel: {tool, id, records (after a button's work, else null), edits, live
  // (the records the edits make, for the preview)} or {command, edits}.
  panel: null,
  render: null,      // the preview render under way: {ticket}
  // From a change to its preview, for the record: {width (the whole picture's), first (a
  // reduced first picture, else the whole one), ms, server (the render's own ms there)}.
  timings: [],
};

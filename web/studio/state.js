// What the page holds between events.
export const state = {
  outline: null,
  // The open panel: {tool, id, records (after a button's work, else null), edits, live
  // (the records the edits make, for the preview)} or {command, edits}.
  panel: null,
  render: null,      // the preview render under way: {ticket}
  live: {busy: false, wanted: false, pending: null},
  changedAt: null,   // when the control whose preview is coming changed
  timings: [],       // milliseconds from a control's change to its preview, for the record
};

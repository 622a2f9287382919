// The page state: one object for the page's life, holding only what the page last read. Screens
// keep their own fields in it too (named where they are used).
export const S = {
  ov: null, screen: 'overview', setup: 0, job: null, gate: null, drives: null,
  // The phone copy the user started on a card: { key, name, started } (started once the job is read).
  phoneJob: null,
  // Home
  home: null, homeErr: null, homeLoading: false, hist: null, histLoading: false,
  // Get files back
  root: null, path: null, entries: null, browseErr: null,
  // Terms of use
  terms: null,
};

export const SEP = '/';
export function isMac() { return !!(S.ov && S.ov.platform === 'mac'); }
export function settings() { return (S.ov && S.ov.settings) || {}; }
export function jobRunning() { return !!(S.job && S.job.job && S.job.job.running); }

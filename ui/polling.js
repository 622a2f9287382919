// The page's loops: the job poll while a job runs, the overview every 30 seconds, and the phone
// watch; and what the page does when a job ends.
import { invoke } from './bridge.js';
import { byId } from './elements.js';
import { FF } from './file_finder.js';
import { SECOND } from './format.js';
import { runStrip, runningCard } from './job_display.js';
import { sampleSpeed } from './job_figures.js';
import { refresh, render, renderChip, renderShell, takeOverview } from './page_actions.js';
import { PH, jobPhone, loadPhones } from './phone_list.js';
import { RP, loadReport } from './scan_panel.js';
import { homeStale } from './screen_home.js';
import { S, jobRunning } from './state.js';

// The job poll's pause, looked up on window at every use so a test can hold the poll between two
// reads.
window.sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

const JOB_POLL_MS = 700;
export const OVERVIEW_EVERY_MS = 30 * SECOND;
const PHONES_EVERY_MS = 10 * SECOND;
const PHONES_SCREEN_EVERY_MS = 3 * SECOND;
let jobPollRunning = false;
let jobJustStarted = false;

export async function pollJob() {
  if (jobPollRunning) return;
  jobPollRunning = true;
  // Until the end of the job is taken in, the screens may still be drawn again.
  byId('body').setAttribute('aria-busy', 'true');
  // What this loop last read: other readers of the job (the pause button) may see its end first,
  // and the user may dismiss its result before this loop reads it.
  let wasRunning = jobRunning();
  let kind = jobKind();
  try {
    for (;;) {
      wasRunning = wasRunning || jobJustStarted;
      jobJustStarted = false;
      const drawn = JSON.stringify(S.job && S.job.job);
      try {
        S.job = await invoke('job_status');
      } catch (e) {
        return;
      }
      kind = jobKind() || kind;
      if (jobRunning()) {
        wasRunning = true;
        sampleSpeed();
        updateRunning();
        await window.sleep(JOB_POLL_MS);
        continue;
      }
      if (wasRunning) await jobEnded(kind);
      // A result from before this page; the same one again (every overview tick reads it) is drawn already.
      else if (S.job && S.job.job && S.job.job.kind && !S.gate && S.ov && JSON.stringify(S.job.job) !== drawn) renderShell();
      return;
    }
  } finally {
    jobPollRunning = false;
    // A job started while this loop was taking in the end of the one before.
    if (jobJustStarted) pollJob();
    else byId('body').removeAttribute('aria-busy');
  }
}

function jobKind() { return (S.job && S.job.job && S.job.job.kind) || null; }

// What the job changed is read again and the screen drawn once; the answers that take longer (the
// scan of this computer, the files in the backup, the history) then redraw only their own cards.
async function jobEnded(kind) {
  PH.lookAsked.clear();
  let readAgain = false;
  await Promise.all([
    invoke('overview').then((ov) => { readAgain = takeOverview(ov); }, () => { /* keep the last overview */ }),
    loadPhones({ draw: false }),
  ]);
  // A restore leaves the backup as it was: Get files back stays at the folder the user was in.
  if (kind !== 'restore') S.path = null;
  forgetFolderSizes();
  if (!readAgain) {
    homeStale();
    loadReport(true);
  }
  render();
}

// A backup or a restore changes what the folders hold, and a new place changes what fits: Files on
// this PC measures again when it shows next.
function forgetFolderSizes() {
  S.folders = null;
  S.sizes = null;
}

// The backup's place changed (Where it is kept, the wizard, a rename): everything read from the
// old place is forgotten, and Home and Get files back read the new one.
export function placeChanged() {
  forgetFolderSizes();
  placeReachChanged();
}

// The place went away or came back: what was read while it was there, or what could not be read
// while it was away (the files in the backup, a search, the scan, Get files back), is read again.
export function placeReachChanged() {
  S.path = null;
  S.root = null;
  S.entries = null;
  S.browseErr = null;
  FF.open.clear();
  homeStale();
  RP.data = null;
  RP.err = null;
  loadReport(true);
}

// Every place that starts a job: read the job once, redraw and follow it.
export async function followNewJob() {
  try { S.job = await invoke('job_status'); } catch (e) { /* the poll reads it again */ }
  jobJustStarted = true;
  if (!S.gate) { renderChip(); renderShell(); }
  pollJob();
}

export function updateRunning() {
  renderChip();
  const card = byId('runcard');
  const strip = byId('runstrip');
  // A phone job is known by its phase only once it copies: its phone's card then takes it over.
  const phoneCardDue = S.screen === 'phones' && !!jobPhone();
  if (card) card.replaceWith(runningCard());
  else if (strip && !phoneCardDue) strip.replaceWith(runStrip());
  else if (!S.gate) renderShell();
}

export function phoneWatch() {
  clearTimeout(PH.timer);
  PH.timer = setTimeout(() => {
    if (!jobRunning() && !S.gate) loadPhones();
    phoneWatch();
  }, S.screen === 'phones' ? PHONES_SCREEN_EVERY_MS : PHONES_EVERY_MS);
}

export function overviewTick() {
  if (jobRunning()) return;
  if (!S.gate) {
    refresh();
    pollJob();  // a scheduled backup starts without the page
    return;
  }
  invoke('overview').then((ov) => {
    const changed = ov.terms_needed !== S.ov.terms_needed || ov.terms_version !== S.ov.terms_version;
    takeOverview(ov);
    if (changed) render();
  }, () => {});
}

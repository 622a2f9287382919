// The plan's extra folders, the sizes of the folders Files on this PC shows, and the estimate of
// the whole plan.
import { invoke } from './bridge.js';
import { planChanged, renderShell, setPlan } from './page_actions.js';
import { destMissing, sameText } from './places.js';
import { S, settings } from './state.js';

const SIZE_WORKERS = 3;

// Three workers measure every folder shown that has no size yet.
export function measureFolders() {
  // Sizes forgotten meanwhile (a job ended, the place changed) are measured again: an answer
  // still on its way goes to the forgotten set.
  const sizes = S.sizes = S.sizes || {};
  const queue = (S.folders || []).map((f) => f.path).concat(settings().extra)
    .filter((p, i, all) => !(p in sizes) && all.indexOf(p) === i);
  for (const path of queue) sizes[path] = null;
  const worker = async () => {
    while (queue.length && S.sizes === sizes) {
      const path = queue.shift();
      try {
        sizes[path] = await invoke('folder_size', { path });
      } catch (e) {
        return;  // the path keeps showing "Measuring..."
      }
      if (S.screen === 'files' && S.sizes === sizes) renderShell();
    }
  };
  for (let i = 0; i < SIZE_WORKERS; i++) worker();
}

export function addExtraPath(path) {
  const st = settings();
  if (!st.extra.some((p) => sameText(p, path))) st.extra.push(path);
  planChanged();
  measureFolders();
}

export function removeExtraPath(path) {
  setPlan('extra', settings().extra.filter((p) => !sameText(p, path)));
}

// What the estimate depends on: what is backed up, and whether the place is there to tell what
// fits. The backup folder it leaves out is the stored place's; a new place is measured again with
// the folders.
const ESTIMATED_FIELDS = ['mode', 'picked', 'extra', 'cloud_fetch'];

function planKey() {
  const st = settings();
  return JSON.stringify(ESTIMATED_FIELDS.map((field) => st[field]).concat(destMissing()));
}

// The program counts what a first backup of the plan copies by the backup's own rules (the files
// at the top of the user folder, hidden ones, junk): {bytes, files} for the plan shown, or null
// while it is measured. It is measured again whenever the folders are (a job ended, the place
// changed). One measure runs at a time; a plan changed meanwhile is measured after it.
export function planEstimate() {
  const sizes = S.sizes = S.sizes || {};
  const key = planKey();
  if (S.plan && S.plan.key === key && S.plan.sizes === sizes) return S.plan.answer;
  if (!S.planBusy) measurePlan(key, sizes);
  return null;
}

async function measurePlan(key, sizes) {
  const measuring = S.plan = { key, sizes, answer: null };
  S.planBusy = true;
  try {
    measuring.answer = await invoke('plan_estimate', { settings: settings() });
  } catch (e) {
    // The estimate keeps showing that it is being measured, as a folder's size does.
  } finally {
    S.planBusy = false;
  }
  if (S.screen === 'files') renderShell();
}

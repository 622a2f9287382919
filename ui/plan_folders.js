// The plan's extra folders, and the sizes of the folders Files on this PC shows.
import { invoke } from './bridge.js';
import { planChanged, renderShell, setPlan } from './page_actions.js';
import { sameText } from './places.js';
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

// Get files back: the backup folder as it is on the destination; any file or folder of it restored
// into a new folder on the Desktop.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { add, data, h, sysText } from './elements.js';
import { size, when } from './format.js';
import { icon } from './icons.js';
import { dismissLink, restoredNote, runningCard } from './job_display.js';
import { followNewJob, go, refresh, renderShell } from './page_actions.js';
import { destMissing, gone, joinPath, lastPart, openFolder, placeNames, under } from './places.js';
import { S, SEP, jobRunning, settings } from './state.js';
import { button, link, mainButton, note, spinner } from './widgets.js';

const MAX_BROWSE_ROWS = 3000;

export function screenRestore() {
  const sec = h('section', { class: 'screen' }, h('h1', {}, 'Restore'),
    h('p', {}, 'Your backup is a normal folder with your files in it. Find what you need and click Get it back. It comes back ' +
      'into a new folder on your Desktop, so nothing on this PC is overwritten.'));
  if (jobRunning()) return add(sec, runningCard());
  add(sec, restoreNotes());
  const dest = settings().dest;
  if (!dest) return add(sec, note('amber', 'Pick where the backup is kept first (Where to keep it).'));
  if (destMissing()) {
    const g = gone(dest);
    return add(sec, note('amber', g.title, '. ', g.fix, ' to see your backup.'),
      button('Check again', () => { S.path = null; refresh(); }));
  }
  if (S.path == null) queueMicrotask(() => openPath(''));
  add(sec, note('plain', 'Looking for one file? Type its name in Find a file on the Home screen. ',
    button('Find a file', () => go('overview'), { class: 'small' })));
  if (S.browseErr) return add(sec, note('red', sysText(S.browseErr, placeNames())));
  return add(sec, folderCard());
}

function restoreNotes() {
  const j = S.job && S.job.job;
  if (!j || j.running || j.kind !== 'restore') return null;
  const dismiss = dismissLink();
  if (j.error) return note('red result', sysText(j.error, placeNames()), ' ', dismiss);
  return j.result ? restoredNote(j.result, dismiss) : null;
}

function folderCard() {
  const root = S.root || '';
  const shown = S.path || root;
  const parts = shown.length > root.length && under(shown, root) ? shown.slice(root.length).split(/[/\\]/).filter(Boolean) : [];
  const rootName = lastPart(root) || 'Backup';
  const trail = [link(data(rootName), () => openPath(root), { class: 'link crumb' })];
  parts.forEach((part, i) => {
    const upTo = joinPath(root, parts.slice(0, i + 1).join(SEP));
    trail.push(h('span', { class: 'sep' }, '\u203a'), link(data(part), () => openPath(upTo), { class: 'link crumb' }));
  });
  const below = parts.length > 0;
  const buttons = h('div', { class: 'row' },
    below ? button([icon('up'), 'Up'], () => openPath(shown.slice(0, shown.replace(/[/\\]+$/, '').lastIndexOf(SEP)))) : null,
    button('Open in File Explorer', () => openFolder(shown)),
    mainButton(below ? 'Get this whole folder back' : 'Get everything back', () => restore(shown, below ? parts[parts.length - 1] : rootName)));
  const card = h('section', { class: 'card', id: 'foldercard' }, h('nav', { class: 'trail', 'aria-label': 'Folder' }, trail), buttons);
  if (below && parts[0].toLowerCase() === 'older copies') {
    add(card, note('plain', parts.length === 1
      ? 'When you change or delete a file on this PC, the copy that was in the backup is kept here, in a folder named for the ' +
        'day it was replaced. Open a date to see what was kept that day.'
      : 'These are earlier copies, kept when the files were changed or deleted on this PC.'));
  }
  return add(card, h('div', { class: 'entries' }, entryRows(below)));
}

function entryRows(below) {
  if (S.entries == null) return h('p', {}, spinner(), ' Opening...');
  if (!S.entries.length) {
    return h('p', {}, below ? 'This folder is empty.'
      : 'The backup folder is empty. Click Back up now on the Home screen to make the first backup.');
  }
  const rows = S.entries.slice(0, MAX_BROWSE_ROWS).map((e) => {
    const tag = !below && e.is_dir ? { 'Older copies': 'Earlier copies of changed and deleted files', Phones: 'Photos from your phones' }[e.name] : null;
    const facts = e.is_dir ? [] : [size(e.size)].concat(e.modified ? [when(e.modified)] : []);
    return h('div', { class: 'entry' }, icon(e.is_dir ? 'folder' : 'file'),
      h('span', { class: 'grow' }, e.is_dir ? link(data(e.name), () => openPath(e.path)) : data(e.name),
        tag ? h('span', { class: 'tag' }, tag) : null),
      h('span', { class: 'small' }, facts.join(' \u00b7 ')),
      link('Get it back', () => restore(e.path, e.name)));
  });
  if (S.entries.length > MAX_BROWSE_ROWS) {
    rows.push(h('p', { class: 'small' }, 'Showing the first 3,000. Click Open in File Explorer to see all of them.'));
  }
  return rows;
}

async function openPath(path) {
  S.path = path; S.entries = null; S.browseErr = null;
  if (S.screen === 'restore' && !S.gate) renderShell();
  try {
    const res = await invoke('browse', { path });
    S.root = res.root; S.path = res.path; S.entries = res.entries || [];
  } catch (e) {
    S.entries = []; S.browseErr = errorText(e);
  }
  if (S.screen === 'restore' && !S.gate) renderShell();
}

function restore(path, name) {
  invoke('start_restore', { path, name, into: null }).then(followNewJob, (e) => toast(errorText(e)));
}

// Files on this PC: what the backup covers, the folders' sizes and the estimate.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { add, data, h, pathText, sysText } from './elements.js';
import { findCard } from './folder_finder.js';
import { num, size, when } from './format.js';
import { icon } from './icons.js';
import { macWords } from './mac_words.js';
import { planChanged, renderShell, setPlan } from './page_actions.js';
import { backupPath, destMissing, gone, homeFolder, placeLastOk, placeNames, sameText, under } from './places.js';
import { addExtraPath, measureFolders, planEstimate, removeExtraPath } from './plan_folders.js';
import { S, settings } from './state.js';
import { button, choiceButton, link } from './widgets.js';
import { wizardFoot } from './wizard.js';

// The Mac keeps videos in "Movies"; the other names are the ones users expect either way.
const STANDARD_FOLDERS = ['desktop', 'documents', 'pictures', 'music', 'videos', 'movies', 'downloads', 'favorites',
  'contacts'];

async function loadFolders() {
  if (!S.folders) {
    if (S.foldersLoading) return;
    S.foldersLoading = true;
    try {
      S.folders = await invoke('user_folders');
    } catch (e) {
      S.folders = [];
      toast(errorText(e));
    } finally {
      S.foldersLoading = false;
    }
    if (S.screen === 'files') renderShell();
  }
  measureFolders();
}

function isTicked(folder) {
  const st = settings();
  return st.mode === 'all' || st.picked.some((name) => sameText(name, folder.name));
}

function sizeText(path) {
  const measured = S.sizes && S.sizes[path];
  return measured ? size(measured.bytes) + ' \u00b7 ' + num(measured.files) + (measured.files === 1 ? ' file' : ' files') : 'Measuring...';
}

function setMode(mode) {
  const st = settings();
  if (mode === 'pick' && !st.picked.length && S.folders) {
    st.picked = S.folders.filter((f) => STANDARD_FOLDERS.includes(f.name.toLowerCase())).map((f) => f.name);
  }
  setPlan('mode', mode);
}

function togglePicked(name) {
  const st = settings();
  if (st.mode !== 'pick') return;
  if (st.picked.some((p) => sameText(p, name))) st.picked = st.picked.filter((p) => !sameText(p, name));
  else st.picked.push(name);
  planChanged();
}

// When the question fails the folder is added: an extra folder the user folder already covers is
// copied once all the same.
function homeBackupCopies(path) { return invoke('home_backup_copies', { path }).catch(() => false); }

async function addFolderFromDrives() {
  let path;
  try {
    path = await invoke('pick_folder', { start: null, title: macWords('Pick a folder on this PC or on one of its drives') });
  } catch (e) {
    toast(errorText(e));
    return;
  }
  if (!path) return;
  if (!path.startsWith('/')) {
    toast('That is not a folder on this PC. To back up a phone, use the Phones page.');
    return;
  }
  // A folder in a place the backup skips (such as ~/Library) is not covered by the user folder.
  if (settings().mode === 'all' && under(path, homeFolder()) && await homeBackupCopies(path)) {
    toast(placeLastOk() ? 'That folder is already in your user folder, so it is backed up.'
      : 'That folder is already in your user folder, so the backup copies it.');
    return;
  }
  addExtraPath(path);
}

// What the backup already holds in the current place is not copied again.
function heldAlready() {
  const state = S.ov.dest;
  return placeLastOk() && state && state.present && state.exists ? state.used || 0 : 0;
}

// Whether the next backup has room, by the program's answer: the backup's own rule, which counts
// what it copies and the room it keeps free (est null: still measured).
function fitLine(est) {
  const dest = settings().dest;
  if (!dest) return 'Pick a drive in the next step.';
  const state = S.ov.dest;
  if (!state || !state.present) return [gone(dest).title, '.'];
  const room = est && est.room;
  if (!room) return null;
  if (room.verdict === 'too_small') {
    return ['Too big for ', data(dest.label), '. ', sysText(room.shortfall, placeNames()),
      ' Pick fewer folders or a bigger drive.'];
  }
  if (room.verdict === 'fits_once_older_copies_go') {
    return ['Fits on ', data(dest.label), ' once the oldest older copies are removed. The backup removes them ' +
      'on its own to make room.'];
  }
  return ['Fits on ', data(dest.label), ' with ' + size(room.spare) + ' to spare, beyond the ' + size(room.kept_free) +
    ' each backup leaves free.'];
}

// What the backup already made holds: read from the place while it is there, else the last backup
// into it that finished.
function copiesLine() {
  const held = heldAlready();
  const lastOk = placeLastOk();
  const dest = settings().dest;
  if (held) {
    return ['The backup on ', data(dest.label), ' already holds ' + size(held) +
      '. Each backup copies only new and changed files.'];
  }
  // Its size is measured in the background: until then, what is known of it.
  if (lastOk && dest && !destMissing() && S.ov.dest && !S.ov.dest.used_at) {
    return ['The backup on ', data(dest.label), ' already holds the files of its last backup, ' + when(lastOk.when) +
      '. Each backup copies only new and changed files.'];
  }
  if (lastOk && dest && destMissing()) {
    return ['The last backup on ', data(dest.label), ' finished ' + when(lastOk.when) +
      '. Each backup copies only new and changed files.'];
  }
  return 'The first backup copies all of it. After that, only new and changed files are copied.';
}

function estimatePanel() {
  const est = planEstimate();
  return h('div', { class: 'card estimate' + (est ? '' : ' measuring'), id: 'estimate' },
    h('h3', {}, 'Estimated backup'),
    h('div', { class: 'est-size' }, est ? size(est.bytes) : '...'),
    h('div', { class: 'est-files' }, est ? num(est.files) + (est.files === 1 ? ' file' : ' files') : 'Measuring...'),
    h('p', { class: 'est-fit' }, fitLine(est)),
    settings().dest ? h('p', {}, 'Copied into ', h('b', {}, pathText(backupPath()))) : null,
    h('p', { class: 'muted' }, copiesLine()),
    h('h4', {}, 'Always skipped'),
    h('div', { class: 'tags' }, ['Temporary files', 'Trash', 'App settings and caches (~/Library)', '.DS_Store files']
      .map((t) => h('span', { class: 'tag' }, t))));
}

function userFoldersCard() {
  const card = h('div', { class: 'card' }, h('h3', {}, 'In your user folder'));
  if (!S.folders) return add(card, h('p', { class: 'muted' }, 'Looking at your folders...'));
  const locked = settings().mode === 'all';
  return add(card, h('div', { class: 'folder-list' + (locked ? ' locked' : '') }, S.folders.map((folder) => {
    const ticked = isTicked(folder);
    return button([h('span', { class: 'tick' }, ticked ? icon('check') : null), icon('folder'),
      h('span', { class: 'folder-name' }, data(folder.name)),
      folder.cloud ? h('span', { class: 'tag' }, 'Kept in ', data(folder.cloud)) : null,
      h('span', { class: 'folder-size' }, sizeText(folder.path))], () => togglePicked(folder.name),
    { class: 'folder-row' + (ticked ? ' on' : ''), role: 'checkbox', 'aria-checked': String(ticked),
      'aria-disabled': locked ? 'true' : null });
  })));
}

function extraFoldersCard() {
  const extra = settings().extra;
  const card = h('div', { class: 'card' }, h('h3', {}, 'From C: and other drives'));
  if (!extra.length) {
    card.appendChild(h('p', { class: 'muted' }, 'Nothing added yet. Add a folder that lives outside your user folder, ' +
      'like C:\\Projects or a folder on drive D:.'));
  } else {
    card.appendChild(h('div', { class: 'extra-list' }, extra.map((path) => h('div', { class: 'extra-row' },
      icon('folder'), h('span', { class: 'path' }, pathText(path)), h('span', { class: 'folder-size' }, sizeText(path)),
      link('Remove', () => removeExtraPath(path))))));
  }
  card.appendChild(button('Add a folder from C: or another drive', addFolderFromDrives, { id: 'add-extra' }));
  return card;
}

export function screenFiles() {
  if (!S.folders) loadFolders();
  const st = settings();
  const home = pathText(homeFolder());
  return h('section', { class: 'screen setup' },
    h('h1', {}, 'What to back up from this PC'),
    h('p', { class: 'lead' }, 'Backs up your Documents, Pictures, Desktop and more from your user account, exactly the ' +
      'way they are, to an external drive or the place you choose. Your user folder (', home, ') is picked for ' +
      'you. Pick single folders instead, or add folders from C: or another drive.'),
    h('div', { class: 'choices', role: 'radiogroup', 'aria-label': 'What to back up' },
      choiceButton(st.mode === 'all', 'home', 'My whole user folder',
        ['Everything in ', pathText(homeFolder()), ', including folders you make later'], () => setMode('all'),
        { id: 'mode-all' }),
      choiceButton(st.mode === 'pick', 'folder', 'Let me pick folders', 'Tick only the folders you want',
        () => setMode('pick'), { id: 'mode-pick' })),
    findCard(),
    h('div', { class: 'two-col' },
      h('div', { class: 'col' }, userFoldersCard(), extraFoldersCard()),
      h('div', { class: 'col side' }, estimatePanel())),
    wizardFoot(1));
}

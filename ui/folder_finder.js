// The folder finder of Files on this PC.
import { invoke } from './bridge.js';
import { data, h, pathText } from './elements.js';
import { num } from './format.js';
import { planChanged, renderShell, setPlan } from './frame.js';
import { icon } from './icons.js';
import { homeFolder, placeLastOk, sameText, trimSlashes, under } from './places.js';
import { addExtraPath, measureFolders, removeExtraPath } from './screen_files.js';
import { S, settings } from './state.js';
import { button, link, textBox } from './widgets.js';

const FOLDER_FIND_DELAY_MS = 350;

function findTyped(text) {
  S.find = text;
  clearTimeout(S.findTimer);
  S.findTimer = setTimeout(runFind, FOLDER_FIND_DELAY_MS);
}

async function runFind() {
  const query = (S.find || '').trim();
  const seq = S.findSeq = (S.findSeq || 0) + 1;
  const redraw = () => { if (S.screen === 'files') renderShell(); };
  if (query.length < 2) {
    S.findRes = null;
    S.findBusy = false;
    redraw();
    return;
  }
  S.findBusy = true;
  redraw();
  let answer;
  try {
    answer = await invoke('find_folders', { query });
  } catch (e) {
    answer = { query, folders: [], finished: true };
  }
  if (seq !== S.findSeq) return;
  S.findRes = Object.assign({}, answer, { query });
  S.findBusy = false;
  redraw();
}

// The path's components below the home folder, or null when it is not inside it.
function belowHome(path) {
  const home = trimSlashes(homeFolder());
  if (!home || !under(path, home) || sameText(trimSlashes(path), home)) return null;
  return path.slice(home.length).split('/').filter(Boolean);
}

// A folder the plan covers: backed up only once a backup has run into the current place.
function covered(holder) {
  if (!placeLastOk()) return { state: 'covered', text: holder === undefined ? 'In your plan, not backed up yet' : ['Goes with ', data(holder), ', not backed up yet'] };
  return { state: 'covered', text: holder === undefined ? 'Already backed up' : ['Backed up with ', data(holder)] };
}

function foundState(folder) {
  const st = settings();
  const inside = belowHome(folder.path);
  const isTop = !!inside && inside.length === 1;
  if (st.extra.some((p) => sameText(p, folder.path))) return { state: 'added' };
  if (st.mode === 'all' && inside) return covered();
  if (st.mode === 'pick' && inside) {
    const picked = st.picked.find((name) => sameText(name, inside[0]));
    if (picked !== undefined) return isTop ? { state: 'picked' } : covered(picked);
  }
  const holder = st.extra.find((p) => under(folder.path, p));
  if (holder !== undefined) return covered(holder);
  return { state: 'new', tick: st.mode === 'pick' && isTop };
}

function addFound(folder, found) {
  if (!found.tick) return addExtraPath(folder.path);
  settings().picked.push(belowHome(folder.path)[0]);
  planChanged();
  measureFolders();
}

function removeFound(folder, found) {
  if (found.state !== 'picked') return removeExtraPath(folder.path);
  setPlan('picked', settings().picked.filter((name) => !sameText(name, folder.name)));
}

function foundRow(folder) {
  const found = foundState(folder);
  const right = found.state === 'covered' ? h('span', { class: 'muted' }, found.text)
    : found.state === 'new' ? button('Add', () => addFound(folder, found), { class: 'small' })
      : h('span', { class: 'found-added' }, h('span', { class: 'ok' }, 'Added'), ' ',
        link('Remove', () => removeFound(folder, found)));
  return h('div', { class: 'found-row' }, icon('folder'),
    h('span', { class: 'found-text' }, h('span', { class: 'folder-name' }, data(folder.name)),
      h('span', { class: 'path' }, pathText(folder.path))),
    right);
}

function findStatus() {
  const typed = (S.find || '').trim();
  if (typed.length === 0) return ['Looks in your user folder first, then the rest of this PC.'];
  if (typed.length === 1) return ['Type at least 2 letters.'];
  const res = S.findRes;
  if (!res || S.findBusy) return ['Looking through this PC...'];
  if (!res.folders.length) {
    const start = ['No folders called "', data(res.query), '" found.'];
    return [res.finished ? [start, ' Check the spelling, or type less of the name.']
      : [start, ' The search stops after a few seconds, so some places were not searched. Try the "Add a folder" ' +
        'button below.']];
  }
  const n = res.folders.length;
  return [num(n) + (n === 1 ? ' folder found.' : ' folders found.') +
    (res.finished ? '' : ' There may be more. Type more of the name to narrow it down.'),
  h('div', { class: 'found-list' }, res.folders.map(foundRow))];
}

export function findCard() {
  const box = textBox({ id: 'find', type: 'search', autocomplete: 'off',
    placeholder: 'Type part of a folder name, like Taxes or Recipes', 'aria-label': 'Find a folder' }, S.find);
  box.addEventListener('input', () => findTyped(box.value));
  box.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || !box.value) return;
    e.preventDefault();
    box.value = '';
    findTyped('');
  });
  const [status, list] = findStatus();
  return h('div', { class: 'card finder' }, h('h3', {}, icon('search'), ' Find a folder'), box,
    h('p', { class: 'muted', id: 'find-status' }, status), list || null);
}

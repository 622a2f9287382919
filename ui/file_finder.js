// Finding a file on Home: the search box, its answers and a found file with its older copies.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { add, byId, data, h, joinParts, pathText, sysText } from './elements.js';
import { num, size, when } from './format.js';
import { icon } from './icons.js';
import { followNewJob } from './page_actions.js';
import { destMissing, gone, placeLastOk, placeNames } from './places.js';
import { S, settings } from './state.js';
import { button, link, note, spinner } from './widgets.js';

// The file finder on Home.
export const FF = { q: '', res: null, busy: false, err: null, seq: 0, timer: null, open: new Set() };
const FILE_FIND_DELAY_MS = 250;

// Why finding a file is not possible now, or null.
export function homeBlocked() {
  const st = settings();
  if (!st.dest) return 'Pick where the backup is kept first.';
  if (destMissing()) return [gone(st.dest).fix, ' to search your backups.'];
  if (!placeLastOk()) return 'Once the first backup has run, you can find any file in it here.';
  return null;
}

export function fileFindCard() {
  const blocked = homeBlocked();
  const box = h('input', { id: 'filefind', type: 'search', class: 'bigsearch', value: FF.q, disabled: !!blocked,
    placeholder: 'Type part of a file name, like taxes or resume', 'aria-label': 'Find a file in your backups',
    autocomplete: 'off', spellcheck: 'false', oninput: (e) => fileTyped(e.target.value),
    onkeydown: (e) => { if (e.key === 'Escape' && e.target.value) { e.preventDefault(); e.target.value = ''; fileTyped(''); } } });
  return h('section', { class: 'card', id: 'findcard' }, h('h2', {}, icon('search'), ' Find a file'),
    h('p', {}, 'Lost or changed a file by mistake? Find it in your backups and get it back. It comes back into a new folder ' +
      'on your Desktop, so nothing is overwritten.'),
    box, h('div', { id: 'findres' }, blocked ? h('p', { class: 'small' }, blocked) : findResults()));
}

function fileTyped(text) {
  FF.q = text;
  clearTimeout(FF.timer);
  if (text.trim().length < 2) {
    FF.res = null; FF.err = null; FF.busy = false; FF.seq++;
  } else {
    FF.busy = true;
    FF.timer = setTimeout(runFileFind, FILE_FIND_DELAY_MS);
  }
  redrawFindResults();
}

export async function runFileFind() {
  const seq = ++FF.seq;
  const query = FF.q;
  let res = null, err = null;
  try { res = await invoke('find_files', { query }); } catch (e) { err = errorText(e); }
  if (seq !== FF.seq) return;
  FF.busy = false;
  FF.res = res ? Object.assign({}, res, { query: query.trim() }) : null;
  FF.err = err;
  redrawFindResults();
}

function redrawFindResults() {
  const box = byId('findres');
  if (box && !homeBlocked()) {
    box.replaceChildren();
    add(box, findResults());
  }
}

function findResults() {
  const q = FF.q.trim();
  if (FF.err) return note('red', sysText(FF.err, placeNames()));
  if (q.length === 1) return h('p', { class: 'small' }, 'Type at least 2 letters.');
  if (q.length < 2) return null;
  const res = FF.res;
  if (!res || (FF.busy && !(res.files || []).length)) {
    return h('p', { class: 'small' }, spinner(), S.home ? ' Looking...' : ' Reading your backups. The first search takes a few seconds...');
  }
  const files = res.files || [];
  if (!files.length) {
    return h('p', {}, 'No file called "', data(res.query), '" is in your backups. Check the spelling, or type less of the ' +
      'name. You can also look through every folder in Restore.');
  }
  const count = res.total > files.length
    ? 'Showing the best ' + num(files.length) + ' of ' + num(res.total) + ' files. Type more of the name to narrow it down.'
    : num(res.total) + (res.total === 1 ? ' file found.' : ' files found.');
  return h('div', {}, h('p', { class: 'small' }, count), h('div', { class: 'filelist' }, files.map(fileRow)));
}

export function fileRow(file) {
  const versions = file.versions || [];
  const newest = versions[0] || {};
  const olderCount = Math.max(0, versions.length - 1);
  const older = versions.slice(1, 30);  // the rest are left to Get files back
  const open = FF.open.has(file.path);
  const facts = [];
  if (file.folder) facts.push(pathText(file.folder));
  if (newest.modified) facts.push('Changed ' + when(newest.modified));
  facts.push(size(newest.size));
  const toggle = () => { open ? FF.open.delete(file.path) : FF.open.add(file.path); row.replaceWith(fileRow(file)); };
  const row = h('div', { class: 'filerow' },
    h('div', { class: 'filemain' }, icon('file'),
      h('div', { class: 'grow' }, h('div', { class: 'filename' }, h('b', {}, data(file.name)),
        file.in_latest === false ? h('span', { class: 'tag' }, 'Not on this PC any more') : null),
      h('div', { class: 'small' }, joinParts(facts, ' \u00b7 '))),
      olderCount ? link(open ? 'Hide older copies' : olderCount === 1 ? '1 older copy' : num(olderCount) + ' older copies', toggle) : null,
      button('Get it back', () => getBack(file, newest))));
  if (open) {
    const list = h('div', { class: 'older' }, older.map((v) => h('div', { class: 'olderrow' },
      h('span', { class: 'grow' }, (v.modified ? 'Changed ' + when(v.modified) : 'Saved ' + when(v.when)) + ' \u00b7 ' + size(v.size)),
      link('Get this copy back', () => getBack(file, v)))));
    if (versions.length > 30) add(list, h('p', { class: 'small' }, 'Older copies are in Restore.'));
    add(row, list);
  }
  return row;
}

function getBack(file, version) {
  invoke('start_restore', { path: version.path, name: file.name, into: null })
    .then(followNewJob, (e) => toast(errorText(e)));
}

// The scan panel on Home: what is on this computer and whether the backup holds it, with one-click
// fixes.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { add, byId, data, h, pathText, sysText } from './elements.js';
import { num, when } from './format.js';
import { icon } from './icons.js';
import { filesNotInBackup, leftOutCount, leftOutNote } from './left_out.js';
import { go, refresh, renderShell } from './page_actions.js';
import { redrawParts } from './page_parts.js';
import { PH, loadPhones, phoneFacts } from './phone_list.js';
import { backupPath, destMissing, gone, openFolder, placeLastOk, placeNames, under } from './places.js';
import { showPhoneCard } from './screen_phones.js';
import { S, settings } from './state.js';
import { button, link, mainButton, note, spinner, workButton } from './widgets.js';

// The scan of this computer on Home.
export const RP = { data: null, busy: false, checking: false, err: null, open: new Set() };

const REPORT_SECTIONS = [
  ['pc', 'Folders on this PC', 'folder'],
  ['cloud', 'Cloud folders', 'cloud'],
  ['phones', 'Phones', 'phone'],
  ['drives', 'Other drives', 'drive'],
  ['note', 'Not on this PC', 'info'],
];

const NAMED_SECTIONS = ['pc', 'cloud', 'drives'];

// What shows the scan: its alert, Home's status card (the next backup's count) and the panel.
function redrawScan() { redrawParts('overview', 'scanalert', 'hero', 'scan'); }

export function loadReport(force) {
  if (RP.busy) {
    // Asked again while a scan runs (a job ended, the place changed): that scan's answer is old.
    RP.again = true;
    return;
  }
  RP.busy = true;
  RP.again = false;
  RP.outdated = false;
  redrawScan();
  invoke('data_report', { force: !!force }).then((answer) => {
    if (!RP.again) { RP.data = answer; RP.err = null; }
  }, (e) => {
    if (!RP.again) RP.err = errorText(e);
  }).finally(() => {
    RP.busy = false;
    if (RP.again) loadReport(true);
    else redrawScan();
  });
}

// Home is drawn anew (its tick, a click on it): the program answers the scan it holds while the
// plan's folders are as it counted them, else looks again, so the next backup's count follows what
// was added or removed. Only a new answer redraws.
export function checkScanAgain() {
  const shown = RP.data;
  if (!shown || RP.busy || RP.checking) return;
  RP.checking = true;
  invoke('data_report', { force: false }).then((answer) => {
    if (RP.data !== shown || RP.busy || JSON.stringify(answer) === JSON.stringify(shown)) return;
    RP.data = answer;
    redrawScan();
  }, () => { /* the scan shown stays, with the time it was made */ }).finally(() => { RP.checking = false; });
}

// The plan changed and is stored: the scan looks again, at once on Home, else when Home shows it.
// The program's own scan may still be one of the old plan (made while the change was saved), so
// the next one is made anew.
export function scanOutOfDate() {
  RP.data = null;
  RP.err = null;
  RP.outdated = true;
  if (RP.busy || S.screen === 'overview') loadReport(true);
}

export function scanPanel() {
  if (!RP.data && !RP.err && !RP.busy) queueMicrotask(() => loadReport(RP.outdated));
  const panel = h('aside', { class: 'scan', id: 'scan' }, h('h2', {}, 'What is on this PC'),
    h('p', { class: 'small' }, 'Where your files are, and whether each is in the backup. Click a line for details.'));
  if (RP.err) {
    return add(panel, note('red', sysText(RP.err, placeNames())), button('Try again', () => { RP.err = null; loadReport(true); }));
  }
  if (!RP.data) return add(panel, h('p', {}, spinner(), ' Looking through this PC. This takes a few seconds...'));
  const lines = shownLines();
  add(panel, scanSummary(lines));
  for (const [id, title, ic] of REPORT_SECTIONS) {
    const own = lines.filter((l) => l.section === id);
    if (own.length) add(panel, scanSection(id, title, ic, own));
  }
  return add(panel, h('div', { class: 'scanfoot small' }, 'Last looked: ' + when(RP.data.made) + ' ',
    workButton(RP.busy, 'Look again', 'Looking...', () => loadReport(true), { class: 'link' })));
}

// The lines the panel shows, phones from the live list.
function shownLines() {
  const shown = REPORT_SECTIONS.map(([id]) => id);
  let lines = (RP.data.lines || []).filter((l) => shown.includes(l.section));
  if (PH.list) lines = lines.filter((l) => l.section !== 'phones').concat(phoneScanLines());
  const claim = backupClaim();
  return lines.map((l) => {
    if (claim !== 'none' && l.kind === 'ok' && l.left_out > 0) return asPartlyIn(l);
    // A phone's line tells of its own copies, which the comparison of the files leaves out; before
    // any backup into this place, none is in it.
    return claim !== 'current' && (claim === 'none' || l.section !== 'phones') ? asPlanned(l, claim) : l;
  });
}

// What the panel may say of the backup itself, first match: "none" (no backup in this place yet),
// "unread" (the place can't be read now, or the scan ran beside a backup and compared nothing),
// "behind" (files wait for the next backup) or "current" (the backup holds everything found).
function backupClaim() {
  if (!placeLastOk()) return 'none';
  const b = RP.data.backup;
  if (destMissing() || !b || !b.present || !b.compared) return 'unread';
  return b.next_files > 0 ? 'behind' : 'current';
}

function needsALook(warns) {
  return warns === 1 ? '1 thing needs a look. It is marked below.' : warns + ' things need a look. They are marked below.';
}

// In a window too narrow for the panel beside Home, it starts far below: its count shows at the top.
export function scanAlert() {
  if (!RP.data) return null;
  const warns = shownLines().filter((l) => l.kind === 'warn').length;
  if (!warns) return null;
  const text = warns === 1 ? '1 thing on this PC needs a look.' : warns + ' things on this PC need a look.';
  return note('amber scan-alert', icon('warn'), ' ' + text + ' ',
    link('Show me', () => byId('scan').scrollIntoView({ block: 'start' })));
}

// What a line the plan holds says of the backup when the panel can't call it backed up, by claim.
const PLANNED_FACT = {
  none: 'Not yet: the next backup copies it',
  behind: 'In your plan: the next backup copies what is new or changed in it',
  unread: 'Can\'t be checked now',
};

// A line the plan holds that the panel can't call backed up: no tick, and its facts say why.
function asPlanned(line, claim) {
  if (line.kind !== 'ok') return line;
  const facts = (line.facts || []).map(([k, v]) => (k === 'In the backup' ? [k, PLANNED_FACT[claim]] : [k, v]));
  return Object.assign({}, line, { kind: 'planned', facts });
}

// A folder in the backup holding files the last backup left out: no tick, and it says how many.
function asPartlyIn(line) {
  const files = line.left_out === 1 ? '1 file' : num(line.left_out) + ' files';
  const facts = (line.facts || []).map(([k, v]) => (k === 'In the backup' ? [k, 'All but ' + files + ' the drive can\'t hold'] : [k, v]));
  return Object.assign({}, line, { kind: 'partial', summary: line.summary + ' \u00b7 ' + filesNotInBackup(line.left_out), facts });
}

function scanSummary(lines) {
  const warns = lines.filter((l) => l.kind === 'warn').length;
  const claim = backupClaim();
  const look = warns ? note('amber', needsALook(warns)) : null;
  if (claim === 'unread') return [look, note('amber', unreadBackup())];
  if (look) return look;
  if (claim !== 'none' && leftOutCount()) return leftOutNote();
  if (claim === 'none') return note('plain', 'Nothing is in the backup yet. The first backup copies everything in your plan.');
  const b = RP.data.backup;
  if (claim === 'behind') {
    return note('green', 'Everything found is in your backup plan. The next backup copies ' + num(b.next_files) +
      (b.next_files === 1 ? ' new or changed file.' : ' new or changed files.'));
  }
  return note('green', 'Everything found is in the backup.');
}

// What is known of a backup that can't be compared now: why, its last backup that finished, and
// whether one did not finish since.
function unreadBackup() {
  const dest = settings().dest;
  const b = RP.data.backup;
  const why = destMissing() || !b || !b.present
    ? [gone(dest).title, '. What the backup holds can\'t be checked until it is back.']
    : ['A backup was running while this PC was looked through, so what the backup holds is not known yet. Click Look again.'];
  const last = S.ov.last;
  const unfinished = last && !last.ok
    ? ' The backup of ' + when(last.when) + ' did not finish, so files may be missing from it.' : '';
  return [why, ' The last backup that finished: ' + when(placeLastOk().when) + '.', unfinished];
}

function toggleOpen(set, id) { set.has(id) ? set.delete(id) : set.add(id); renderShell(); }

function scanSection(id, title, ic, lines) {
  const warns = lines.filter((l) => l.kind === 'warn').length;
  const oks = lines.filter((l) => l.kind === 'ok').length;
  const planned = lines.some((l) => l.kind === 'planned');
  const left = lines.reduce((n, l) => n + (l.kind === 'partial' ? l.left_out : 0), 0);
  let badge = null;
  if (warns) badge = h('span', { class: 'badge amber' }, warns === 1 ? '1 needs a look' : warns + ' need a look');
  else if (left) badge = h('span', { class: 'badge amber' }, filesNotInBackup(left));
  else if (planned) badge = h('span', { class: 'badge plain' }, backupClaim() === 'none' ? 'Not backed up yet' : 'In your plan');
  else if (oks === lines.length) badge = h('span', { class: 'badge green' }, 'All in the backup');
  else if (oks) badge = h('span', { class: 'badge' }, oks + ' in the backup');
  const key = 'section:' + id;
  const open = RP.open.has(key);
  return h('div', { class: 'scansec' },
    h('button', { type: 'button', class: 'scanhead', 'aria-expanded': String(open), onclick: () => toggleOpen(RP.open, key) },
      icon(ic), h('span', { class: 'grow' }, title), badge, h('span', { class: 'fold' }, open ? '\u25be' : '\u25b8')),
    open ? lines.map((l, i) => scanLine(l, id + ':' + i)) : null);
}

function scanLine(line, key) {
  const facts = line.facts || [];
  const canOpen = !!(line.text || facts.length || line.path);
  const open = canOpen && RP.open.has(key);
  const mark = { ok: 'check', warn: 'warn', partial: 'warn', planned: 'clock' }[line.kind] || 'info';
  // Lines of these sections are named after a folder, a cloud service's folder or a drive.
  const title = NAMED_SECTIONS.includes(line.section) && typeof line.title === 'string' ? data(line.title) : line.title;
  const head = h('div', { class: 'scanline-head' }, h('span', { class: 'mark ' + line.kind }, icon(mark)),
    h('div', { class: 'grow' }, h('b', {}, title), h('div', { class: 'small' }, line.summary)));
  const el = h('div', { class: 'scanline ' + line.kind },
    canOpen ? h('button', { type: 'button', class: 'plain', 'aria-expanded': String(open), onclick: () => toggleOpen(RP.open, key) }, head) : head);
  if (line.kind === 'warn' && line.action) add(el, mainButton(line.label, () => reportAct(line), { class: 'main small' }));
  if (open) {
    add(el, h('div', { class: 'scandetail' }, line.text ? h('p', {}, line.text) : null,
      facts.length ? h('dl', {}, facts.map(([k, v]) => [h('dt', {}, k), h('dd', {}, v)])) : null,
      line.path ? h('p', { class: 'small' }, pathText(line.path), ' ', link('Open', () => openFolder(line.path))) : null,
      line.kind !== 'warn' && line.action ? button(line.label, () => reportAct(line), { class: 'small' }) : null));
  }
  return el;
}

// The live lines of the phones section, made from the phone list.
function phoneScanLines() {
  const base = { section: 'phones', text: '', facts: [], path: '', action: '', arg: '', label: '' };
  if (!PH.list.length) {
    return [Object.assign({}, base, { kind: 'info', title: 'No phone plugged in', summary: 'Plug one in with its charging cable',
      action: 'phones', label: 'Go to Phones' })];
  }
  // A copy made into another place (a drive used before) is not in this backup.
  const copiedHere = (p) => !!p.last_ok && !!placeLastOk() && !!p.folder && under(p.folder, backupPath());
  return PH.list.map((p) => {
    const line = Object.assign({}, base, { title: data(p.name), facts: phoneFacts(p), path: p.last_ok ? p.folder || '' : '', arg: p.key });
    if (p.state === 'ready' && !copiedHere(p)) {
      return Object.assign(line, { kind: 'warn', summary: 'Plugged in \u00b7 photos not backed up yet', action: 'phones', label: 'Back it up' });
    }
    if (p.state === 'ready' && !p.on) return Object.assign(line, { kind: 'ok', summary: 'Plugged in \u00b7 last copied ' + when(p.last_ok) });
    if (p.state === 'ready') return Object.assign(line, { kind: 'ok', summary: 'Plugged in \u00b7 photos backed up' });
    if (p.state === 'away') {
      return Object.assign(line, { kind: 'info', summary: 'Not plugged in' + (p.last_ok ? ' \u00b7 last copied ' + when(p.last_ok) : '') });
    }
    if (p.state === 'needs_ok') {
      return Object.assign(line, { kind: 'warn', summary: 'Plugged in \u00b7 waiting for your OK on the phone', action: 'phones', label: 'Show me how' });
    }
    return Object.assign(line, { kind: 'warn', summary: 'Plugged in \u00b7 only charging: switch it to File transfer',
      action: 'phones', label: 'Show me how' });
  });
}

const REPORT_ACTIONS = {
  add: { command: 'report_add_folder', args: (l) => ({ path: l.arg }), done: 'Added. It is copied with the next backup.' },
  fetch: { command: 'set_cloud_fetch', args: () => ({ on: true }), done: 'The next backup copies them too.' },
  phone: { command: 'set_phone', args: (l) => ({ key: l.arg, on: true }), done: 'Its photos and videos are copied with the next backup.' },
};

async function reportAct(line) {
  if (line.action === 'phones') { if (line.arg) showPhoneCard(line.arg); else go('phones'); return; }
  const action = REPORT_ACTIONS[line.action];
  if (!action) return;
  try {
    await invoke(action.command, action.args(line));
  } catch (e) {
    toast(errorText(e));
    return;
  }
  toast(action.done);
  S.folders = null;
  S.sizes = null;
  if (line.action === 'phone') loadPhones();
  await refresh();
  loadReport(true);
}

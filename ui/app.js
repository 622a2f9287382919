'use strict';
// The whole page: frame, bridge and polling; helpers and formatters; Home; Get files back,
// History, Settings and the terms of use. One classic script, no framework. Everything shown is
// built from elements and text nodes; no text from the program or the user is parsed as mark-up.

// ---------------------------------------------------------------------------------------------
// Values of the build, filled in from the CMake cache when the program is built.

const BUILD = Object.freeze({
  supportAddress: '@QV_PAGE_SUPPORT_ADDRESS@',
  siteHost: '@QV_PAGE_SITE_HOST@',
  termsPage: '@QV_PAGE_TERMS_PAGE@',
});

// ---------------------------------------------------------------------------------------------
// Page state

const S = {
  ov: null, screen: 'overview', setup: 0, job: null, gate: null, drives: null, phoneJobKey: null,
  // Home
  home: null, homeErr: null, homeLoading: false, hist: null, histLoading: false,
  // Get files back
  root: null, path: null, entries: null, browseErr: null,
  // Terms of use
  terms: null,
};
// The phone list, shared by the menu badge, Home and Phones.
const PH = { list: null, looking: false, timer: null, prev: {}, justReady: {}, lookAsked: new Set(), lookBusy: new Set() };
// The file finder on Home.
const FF = { q: '', res: null, busy: false, err: null, seq: 0, timer: null, open: new Set() };
// The scan of this computer on Home.
const RP = { data: null, busy: false, err: null, open: new Set() };
// Speed samples of the running job.
const RATE = { started: null, samples: [] };

const SEP = '/';
const SECOND = 1000;
const JOB_POLL_MS = 700;
const OVERVIEW_EVERY_MS = 30 * SECOND;
const PHONES_EVERY_MS = 10 * SECOND;
const PHONES_SCREEN_EVERY_MS = 3 * SECOND;
const FILE_FIND_DELAY_MS = 250;
const MAX_BROWSE_ROWS = 3000;

function isMac() { return !!(S.ov && S.ov.platform === 'mac'); }
function settings() { return (S.ov && S.ov.settings) || {}; }
function jobRunning() { return !!(S.job && S.job.job && S.job.job.running); }
function errorText(e) { return typeof e === 'string' ? e : String((e && e.message) || e); }
function sleep(ms) { return new Promise((ok) => setTimeout(ok, ms)); }

// ---------------------------------------------------------------------------------------------
// Mac words: the page's and the program's texts are written once in the other system's words.

const W = '(?<![A-Za-z0-9_])';   // at a word start
const E = '(?![A-Za-z0-9_])';    // at a word end
const MAC_WORDS = [
  ['Add a folder that lives outside your user folder, like C:\\Projects or a folder on drive D:.',
    'Add a folder that lives outside your user folder, like a folder on another drive.'],
  ['Two backslashes, the name of the NAS or PC (or its number, like 192.168.1.20), a backslash, then the shared folder. ' +
    'Add more to use a folder inside it, like \\\\NAS\\Backups\\Jane.',
  'smb://, the name of the NAS or computer (or its number, like 192.168.1.20), a slash, then the shared folder. ' +
    'Add more to use a folder inside it, like smb://NAS/Backups/Jane. Leave the user name empty and the Mac asks ' +
    'for it in its own window, with "Remember this password in my keychain".'],
  ['\\\\NAS\\Backups', 'smb://NAS/Backups'],
  ['Documents\\Backups', 'Documents/Backups'],
  ['Remember this login on this PC (kept by Windows, so backups can log in on their own)',
    'Remember this login on this Mac (kept in the Mac\'s Keychain, so backups can log in on their own)'],
  ['Open in File Explorer', 'Open in Finder'],
  ['File Explorer', 'Finder'],
  ['Recycle Bin', 'Trash'],
  ['Windows could not eject the drive', 'The Mac could not eject the drive'],
  ['Windows only sees the drive again', 'the Mac only sees the drive again'],
  ['Windows system files', 'macOS system files'],
  [new RegExp(W + '[Dd]rive C:', 'g'), () => macDriveName()],
  [new RegExp(W + 'C: (and|or) ', 'g'), (m, word) => macDriveName() + ' ' + word + ' '],
  [new RegExp(W + 'PC backup' + E, 'g'), () => 'Mac backup'],
  [new RegExp(W + '(this|This|the|The|your|Your|one|One) PC\'s', 'g'), (m, word) => word + ' Mac\'s'],
  [new RegExp(W + '(this|This|the|The|your|Your|one|One) PC' + E, 'g'), (m, word) => word + ' Mac'],
  [new RegExp(W + '(another|other|old|a|A) PC' + E, 'g'), (m, word) => word + ' computer'],
  [new RegExp(W + 'NAS or PC' + E, 'g'), () => 'NAS or computer'],
  [new RegExp(W + 'PCs' + E, 'g'), () => 'computers'],
  [new RegExp(W + 'PC' + E, 'g'), () => 'Mac'],
];
const MAC_QUICK = /PC|Windows|File Explorer|Recycle Bin|C:|NAS|Documents\\/;

function macDriveName() {
  const system = (S.drives || []).find((d) => d && d.is_system);
  return (system && system.label) || 'Macintosh HD';
}

function macWords(text) {
  if (typeof text !== 'string' || !isMac() || !MAC_QUICK.test(text)) return text;
  let out = text;
  for (const [find, put] of MAC_WORDS) out = typeof find === 'string' ? out.split(find).join(put) : out.replace(find, put);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Building elements. Texts given to h and add are the system's own and pass the Mac-word swap;
// data (names, paths, what the user typed) goes in through `data`, which shows it exactly.

const DATA_NODES = new WeakSet();
const SWAPPED_ATTRIBUTES = new Set(['aria-label', 'title', 'placeholder']);

function data(text) {
  const node = document.createTextNode(text == null ? '' : String(text));
  DATA_NODES.add(node);
  return node;
}

// A message of the program that names data (a place, a path): the data shows as it is and only
// the rest is swapped.
function sysText(text, known) {
  const names = (known || []).filter((k) => k && String(text).includes(k)).sort((a, b) => b.length - a.length);
  if (!names.length) return text;
  const parts = [];
  let at = 0;
  for (const m of String(text).matchAll(new RegExp(names.map(escapeRegExp).join('|'), 'g'))) {
    if (m.index > at) parts.push(text.slice(at, m.index));
    parts.push(data(m[0]));
    at = m.index + m[0].length;
  }
  if (at < text.length) parts.push(text.slice(at));
  return parts;
}

function h(tag, props, ...children) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (v === false || v == null) continue;
    if (k === 'class') el.className = v;
    else if (k === 'text') el.appendChild(document.createTextNode(macWords(String(v))));
    else if (k === 'value') el.value = v;
    else if (k === 'style') Object.assign(el.style, v);  // through the CSS object model, which the policy allows
    else if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2), v);
    else el.setAttribute(k, v === true ? '' : SWAPPED_ATTRIBUTES.has(k) ? macWords(String(v)) : String(v));
  }
  return add(el, ...children);
}

function add(el, ...children) {
  for (const c of children.flat(Infinity)) {
    if (c == null || c === false || c === '') continue;
    el.appendChild(c instanceof Node ? c : document.createTextNode(macWords(String(c))));
  }
  return el;
}

function byId(id) { return document.getElementById(id); }

function button(label, onclick, props) { return h('button', Object.assign({ type: 'button', onclick }, props || {}), label); }
function mainButton(label, onclick, props) { return button(label, onclick, Object.assign({ class: 'main' }, props || {})); }
function link(label, onclick, props) { return button(label, onclick, Object.assign({ class: 'link' }, props || {})); }
function note(kind, ...children) { return h('div', { class: 'note ' + kind }, ...children); }
function spinner() { return h('span', { class: 'spin', 'aria-hidden': 'true' }); }

// Line icons on a 24 x 24 grid, drawn with the text colour.
const ICONS = {
  down: 'M12 4v12M6 10l6 6 6-6M5 20h14',
  info: 'M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 11v6M12 7.5v.5',
  home: 'M3 11l9-7 9 7M5 10v10h5v-6h4v6h5V10',
  folder: 'M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z',
  drive: 'M3 14l2.5-8h13L21 14v5H3zM3 14h18M16.5 16.5h.5',
  clock: 'M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 7v5l3.5 2',
  restore: 'M4 12a8 8 0 1 0 2.5-5.8M4 4v5h5M12 8v4l3 2',
  history: 'M5 4h14v16H5zM9 8h6M9 12h6M9 16h4',
  gear: 'M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1',
  check: 'M5 12.5l4.5 4.5L19 7.5',
  shield: 'M12 3l8 3v6c0 4.5-3.4 8-8 9-4.6-1-8-4.5-8-9V6zM8.5 12l2.5 2.5 4.5-5',
  warn: 'M12 3.5L2.5 20h19zM12 10v4.5M12 17.5v.5',
  plug: 'M9 3v5M15 3v5M6 8h12v3a6 6 0 0 1-12 0zM12 17v4',
  network: 'M12 3v6M5 21v-4h14v4M12 13v4M8 9h8v4H8z',
  up: 'M12 20V6M6 12l6-6 6 6M5 3.5h14',
  file: 'M6 3h8l5 5v13H6zM14 3v5h5',
  phone: 'M7 2.5h10v19H7zM11 18.5h2',
  search: 'M10.5 17a6.5 6.5 0 1 0 0-13 6.5 6.5 0 0 0 0 13zM15.5 15.5L21 21',
  cloud: 'M7 19a4.5 4.5 0 0 1-.5-9 6 6 0 0 1 11.5 1.5A3.8 3.8 0 0 1 17.5 19z',
};

function icon(name) {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('class', 'icon');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(ns, 'path');
  path.setAttribute('d', ICONS[name] || ICONS.info);
  svg.appendChild(path);
  return svg;
}

// ---------------------------------------------------------------------------------------------
// E-mail buttons: the support address is never shown as text.

function escapeRegExp(text) { return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }
const MAIL_RE = new RegExp('(?:' + W + '[Ee]mail (?:Quorvale )?(?:at )?)?' + escapeRegExp(BUILD.supportAddress), 'g');

function namesSupport(text) {
  MAIL_RE.lastIndex = 0;
  return MAIL_RE.test(text);
}

function mailBtn(label) {
  return button(label || 'Email Quorvale', () => {
    invoke('email_quorvale').catch((e) => toast(errorText(e)));
  }, { class: 'small mailbtn' });
}

function mailify(root) {
  if (!root) return;
  const nodes = [];
  if (root.nodeType === Node.TEXT_NODE) {
    nodes.push(root);
  } else {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) nodes.push(n);
  }
  for (const node of nodes) {
    const parent = node.parentNode;
    if (!parent || DATA_NODES.has(node) || parent.closest('textarea, input, .mailbtn')) continue;
    const text = node.nodeValue;
    if (!namesSupport(text)) continue;
    const pieces = [];
    let at = 0;
    MAIL_RE.lastIndex = 0;
    for (let m = MAIL_RE.exec(text); m; m = MAIL_RE.exec(text)) {
      if (m.index > at) pieces.push(document.createTextNode(text.slice(at, m.index)));
      pieces.push(mailBtn());
      at = m.index + m[0].length;
    }
    if (at < text.length) pieces.push(document.createTextNode(text.slice(at)));
    node.replaceWith(...pieces);
  }
}

function watchForEmail() {
  mailify(document.body);
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.nodeType === Node.ELEMENT_NODE) mailify(n);
        else if (n.nodeType === Node.TEXT_NODE && !DATA_NODES.has(n) && n.parentNode && namesSupport(n.nodeValue)) {
          mailify(n.parentNode);
        }
      }
    }
  }).observe(document.body, { childList: true, subtree: true });
}

// ---------------------------------------------------------------------------------------------
// Formatters (United States English)

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October',
  'November', 'December'];
const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const DAY_MS = 86400 * SECOND;

function size(bytes) {
  if (bytes == null) return '...';
  const b = Number(bytes);
  if (b >= 1e12) return (b / 1e12).toFixed(2) + ' TB';
  if (b >= 1e10) return Math.round(b / 1e9) + ' GB';
  if (b >= 1e9) return (b / 1e9).toFixed(1) + ' GB';
  if (b >= 1e6) return Math.round(b / 1e6) + ' MB';
  return Math.max(1, Math.round(b / 1e3)) + ' KB';
}

function num(n) { return Math.trunc(Number(n) || 0).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ','); }

function pad2(n) { return String(n).padStart(2, '0'); }

function timeOf(date) {
  const hour = date.getHours();
  return (hour % 12 || 12) + ':' + pad2(date.getMinutes()) + (hour < 12 ? ' AM' : ' PM');
}

function startOfDay(date) { return new Date(date.getFullYear(), date.getMonth(), date.getDate()); }
function dayDiff(a, b) { return Math.round((startOfDay(a) - startOfDay(b)) / DAY_MS); }

function when(secs) {
  if (!secs) return 'never';
  const date = new Date(Number(secs) * SECOND);
  const now = new Date();
  const diff = dayDiff(date, now);
  if (diff === 0) return 'Today ' + timeOf(date);
  if (diff === -1) return 'Yesterday ' + timeOf(date);
  if (diff === 1) return 'Tomorrow ' + timeOf(date);
  const year = date.getFullYear() !== now.getFullYear() ? ', ' + date.getFullYear() : '';
  return MONTHS[date.getMonth()].slice(0, 3) + ' ' + date.getDate() + year + ', ' + timeOf(date);
}

function duration(secs) {
  const s = Number(secs) || 0;
  if (s < 60) return Math.max(1, Math.round(s)) + ' sec';
  if (s < 3600) return Math.round(s / 60) + ' min';
  return (s / 3600).toFixed(1) + ' hours';
}

function minutesLabel(minutes) { return timeOf(new Date(2000, 0, 1, Math.floor(minutes / 60), minutes % 60)); }
function ymd(date) { return date.getFullYear() + '-' + pad2(date.getMonth() + 1) + '-' + pad2(date.getDate()); }

function fromYmd(text) {
  const [y, m, d] = String(text).split('-').map(Number);
  return new Date(y, m - 1, d);
}

function shortDate(date, withYear) {
  return WEEKDAYS[date.getDay()] + ', ' + MONTHS[date.getMonth()].slice(0, 3) + ' ' + date.getDate() +
    (withYear ? ', ' + date.getFullYear() : '');
}

function ordinal(n) {
  const tens = n % 100;
  if (tens >= 11 && tens <= 13) return n + 'th';
  return n + ({ 1: 'st', 2: 'nd', 3: 'rd' }[n % 10] || 'th');
}

function hoursWord(n) { return n === 1 ? 'hour' : n + ' hours'; }

// "December 2025" for "2025-12".
function monthName(yyyymm) {
  const [y, m] = String(yyyymm).split('-').map(Number);
  return m >= 1 && m <= 12 ? MONTHS[m - 1] + ' ' + y : String(yyyymm);
}

function monthRange(first, last) {
  if (!first) return '';
  return !last || first === last ? monthName(first) : monthName(first) + ' to ' + monthName(last);
}

// "December 15, 2026" for "2026-12-15".
function longDate(text) {
  const date = fromYmd(text);
  return isNaN(date) ? String(text) : MONTHS[date.getMonth()] + ' ' + date.getDate() + ', ' + date.getFullYear();
}

// ---------------------------------------------------------------------------------------------
// Schedule helpers: the scheduler's rules, in the page's local time.

const TIMED = ['hourly', 'daily', 'weekly', 'monthly', 'dates'];

function lastDayOfMonth(date) { return new Date(date.getFullYear(), date.getMonth() + 1, 0).getDate(); }

function dayMatches(st, date) {
  switch (st.freq) {
    case 'daily': return true;
    case 'weekly': return (st.days || []).includes(date.getDay());
    case 'dates': return (st.dates || []).includes(ymd(date));
    case 'monthly': {
      const last = lastDayOfMonth(date);
      const day = date.getDate();
      if (st.month_mode === 'nth') {
        if (date.getDay() !== st.month_wday) return false;
        const nth = st.month_nth || 1;
        return nth >= 5 ? day + 7 > last : Math.floor((day - 1) / 7) + 1 === nth;
      }
      const want = !st.month_day || st.month_day > last ? last : st.month_day;
      return day === want;
    }
    default: return false;
  }
}

function hourStep(st) { return Math.min(24, Math.max(1, st.every_hours || 0)) * 60; }
function atMinutes(st) { return Math.min(1439, st.at_min || 0); }
function atTime(date, minutes) { return new Date(date.getFullYear(), date.getMonth(), date.getDate(), 0, minutes); }

function prevSlot(st, now) {
  if (st.freq === 'hourly') {
    const m = now.getHours() * 60 + now.getMinutes();
    return atTime(now, m - (m % hourStep(st)));
  }
  if (!TIMED.includes(st.freq)) return null;
  for (let back = 0; back <= 400; back++) {
    const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
    if (!dayMatches(st, day)) continue;
    const slot = atTime(day, atMinutes(st));
    if (slot <= now) return slot;
  }
  return null;
}

function nextSlots(st, from, count) {
  const out = [];
  if (st.freq === 'hourly') {
    const step = hourStep(st);
    const m = from.getHours() * 60 + from.getMinutes();
    for (let i = 1; out.length < count; i++) out.push(atTime(from, m - (m % step) + i * step));
    return out;
  }
  if (!TIMED.includes(st.freq)) return out;
  for (let ahead = 0; ahead < 1101 && out.length < count; ahead++) {
    const day = new Date(from.getFullYear(), from.getMonth(), from.getDate() + ahead);
    if (!dayMatches(st, day)) continue;
    const slot = atTime(day, atMinutes(st));
    if (slot > from) out.push(slot);
  }
  return out;
}

function nextLabel(st, lastOk) {
  if (st.freq === 'plugged') return 'when the drive is plugged in';
  if (st.freq === 'manual') return 'when you click Back up now';
  const now = new Date();
  const slot = prevSlot(st, now);
  if (slot && (!lastOk || lastOk.when * SECOND < slot.getTime())) {
    return dayDiff(slot, now) === 0 ? 'now (it is past ' + timeOf(slot) + ')'
      : 'now (the one planned for ' + shortDate(slot) + ' did not run)';
  }
  const next = nextSlots(st, now, 1)[0];
  if (next) return when(next.getTime() / SECOND);
  return st.freq === 'dates' ? 'none (pick a date)' : 'not planned';
}

// ---------------------------------------------------------------------------------------------
// Place helpers

const KIND_WORDS = { removable: 'USB drive', fixed: 'Drive', network: 'Network folder', folder: 'Folder', cloud: 'Cloud folder' };
function kindWord(kind) { return KIND_WORDS[kind] || 'Drive'; }
function isDrive(dest) { return !!dest && (dest.kind === 'removable' || dest.kind === 'fixed'); }

// The three texts for a destination that cannot be used now; the label is data, kept as it is.
function gone(dest) {
  const label = data(dest.label);
  const again = () => data(dest.label);
  switch (dest.kind) {
    case 'network': return { title: [label, ' can\'t be reached'], short: 'Network folder not reachable',
      fix: ['Turn on the NAS or PC, and check that this PC is on the same network'] };
    case 'cloud': return { title: ['The ', label, ' folder is missing'], short: 'Cloud folder missing',
      fix: ['Check that the ', again(), ' app is installed and signed in'] };
    case 'folder': return { title: [label, ' can\'t be found'], short: 'Backup folder missing',
      fix: ['Check that the folder was not moved or renamed'] };
    default: return { title: [label, ' is not plugged in'], short: 'Backup drive not plugged in', fix: ['Plug the drive in'] };
  }
}

function defaultFolder() {
  const d = new Date();
  return 'Quorvale Backup ' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()) + '-' + d.getFullYear();
}

function joinPath(root, name) { return String(root).replace(/[/\\]+$/, '') + SEP + name; }

function backupPath() {
  const dest = settings().dest;
  if (!dest) return '';
  if (S.ov.dest && S.ov.dest.folder) return S.ov.dest.folder;
  return joinPath(dest.root, dest.folder || defaultFolder());
}

function under(path, root) {
  const trimmed = String(root).replace(/[/\\]+$/, '').toLowerCase() + SEP;
  return (String(path).toLowerCase() + SEP).startsWith(trimmed);
}

function lastPart(path) {
  const parts = String(path).split(/[/\\]/).filter(Boolean);
  return parts.length ? parts[parts.length - 1] : '';
}

function openFolder(path) { invoke('open_folder', { path }).catch((e) => toast(sysText(errorText(e), [path]))); }

// The names of the backup's place that the program's messages may hold.
function placeNames() {
  const dest = settings().dest;
  return dest ? [dest.label, dest.root, backupPath()] : [];
}

function destMissing() { return !!(S.ov && S.ov.dest && !S.ov.dest.present); }

// ---------------------------------------------------------------------------------------------
// Figures of the running job

function progress() { return (S.job && S.job.progress) || null; }

function pct() {
  const p = progress();
  if (!p || !p.total) return 0;
  return Math.min(99, Math.floor(p.done * 100 / p.total));
}

function sampleSpeed() {
  const j = S.job.job, p = S.job.progress;
  if (j.started !== RATE.started || p.paused) { RATE.started = j.started; RATE.samples = []; }
  if (p.paused) return;
  const now = Date.now();
  RATE.samples.push([now, p.done]);
  while (RATE.samples.length > 2 && now - RATE.samples[0][0] > 30 * SECOND) RATE.samples.shift();
}

function speed() {
  const s = RATE.samples;
  if (s.length < 2) return 0;
  const [t0, d0] = s[0], [t1, d1] = s[s.length - 1];
  if (t1 - t0 < 5 * SECOND) return 0;
  return Math.max(0, (d1 - d0) / ((t1 - t0) / SECOND));
}

function timeLeft() {
  const p = progress();
  const v = speed();
  if (!p || !p.total || v <= 0 || p.done >= p.total) return null;
  return duration((p.total - p.done) / v);
}

function quietSeconds() {
  const p = progress();
  if (!p || p.paused || !p.moved_at || !(p.total > 0) || p.done >= p.total) return 0;
  return Math.round((Date.now() - p.moved_at) / SECOND);
}

function amountText(p) {
  return p.bytes ? size(p.done) + ' of ' + size(p.total) : num(p.done) + ' of ' + num(p.total);
}

// ---------------------------------------------------------------------------------------------
// The bridge and the message dialog

function invoke(name, args) { return window.QvShell.invoke(name, args || {}); }

function toast(text) {
  const ok = mainButton('OK', () => layer.remove());
  const layer = h('div', { class: 'layer', role: 'dialog', 'aria-modal': 'true' },
    h('div', { class: 'card dialog' }, h('p', { class: 'dialog-text' }, text), h('div', { class: 'row end' }, ok)));
  document.body.appendChild(layer);
  ok.focus();
}

// ---------------------------------------------------------------------------------------------
// Frame: refresh, save, screens, drawing

function refresh() {
  return invoke('overview').then((ov) => { S.ov = ov; render(); }, (e) => toast(errorText(e)));
}

function saveSettings() { invoke('save_settings', { settings: S.ov.settings }).catch((e) => toast(errorText(e))); }

function go(screen) {
  S.screen = screen;
  phoneWatch();
  if (!['files', 'dest', 'schedule'].includes(screen)) S.setup = 0;
  if (screen === 'restore' && S.browseErr) S.path = null;  // try the backup again
  renderShell();
}

function render() {
  const ov = S.ov;
  byId('ver').textContent = 'v' + ov.version;
  const pc = ov.pc || {};
  byId('pcline').textContent = [pc.windows, pc.cpu, pc.ram].filter(Boolean).join(' \u00b7 ');
  if (ov.terms_needed) {
    S.gate = 'terms';
    byId('chip').hidden = true;
    renderHeaderAction();
    renderTermsGate();
    return;
  }
  S.gate = null;
  byId('chip').hidden = false;
  renderChip();
  renderShell();
}

function jobWord(kind, paused) {
  if (paused) return 'Paused';
  return kind === 'restore' ? 'Restoring' : kind === 'phone' ? 'Copying phone' : 'Backing up';
}

function renderChip() {
  const chip = byId('chip');
  const ov = S.ov;
  let look = 'plain', label;
  if (jobRunning()) {
    look = 'running';
    label = jobWord(S.job.job.kind, progress().paused) + ' \u00b7 ' + pct() + '%';
  } else if (!settings().setup_done) {
    label = 'PC backup not set up';
  } else if (destMissing()) {
    look = 'missing';
    label = gone(settings().dest || {}).short;
  } else if (ov.last && !ov.last.ok) {
    look = 'missing';
    label = 'Last backup did not finish';
  } else if (ov.last_ok) {
    look = 'good';
    label = 'Protected';
  } else {
    label = 'No backup yet';
  }
  chip.className = look;
  chip.replaceChildren(h('span', { class: 'dot' }), h('span', { class: 'label' }, label));
  renderHeaderAction();
}

function renderHeaderAction() {
  const box = byId('hdract');
  if (S.gate) { box.replaceChildren(); return; }
  if (jobRunning()) {
    const paused = progress().paused;
    box.replaceChildren(h('button', { type: 'button', class: 'busy', disabled: true },
      paused ? null : spinner(), jobWord(S.job.job.kind, paused) + ' ' + pct() + '%'));
  } else if (!settings().setup_done) {
    box.replaceChildren(mainButton('Set up a backup', () => { S.setup = 1; go('files'); }));
  } else {
    box.replaceChildren(mainButton([icon('shield'), 'Back up now'], backUpNow));
  }
}

const NAV = [
  ['overview', 'home', 'Home'],
  ['restore', 'restore', 'Get files back'],
  ['phones', 'phone', 'Phones'],
  ['-', '', 'Your backup plan'],
  ['files', 'folder', 'Files on this PC'],
  ['dest', 'drive', 'Where it is kept'],
  ['schedule', 'clock', 'When it runs'],
  ['-', '', ''],
  ['history', 'history', 'History'],
  ['settings', 'gear', 'Settings'],
];

const SCREENS = {
  overview: () => screenOverview(),
  restore: () => screenRestore(),
  phones: () => screenLater('Phones'),
  files: () => screenFiles(),
  dest: () => screenDest(),
  schedule: () => screenSchedule(),
  history: () => screenHistory(),
  settings: () => screenSettings(),
};

function navMenu() {
  const items = NAV.map(([id, ic, label]) => {
    if (id === '-') return label ? h('div', { class: 'navhead' }, label) : h('hr', { class: 'navline' });
    const current = S.screen === id;
    return h('button', { type: 'button', class: 'navitem' + (current ? ' current' : ''), 'aria-current': current ? 'page' : null,
      'data-nav': id, onclick: () => go(id) }, icon(ic), h('span', {}, label), id === 'phones' ? phoneNavBadge() : null);
  });
  return h('nav', { id: 'nav' }, items, h('div', { class: 'help' }, h('div', {}, 'Need help?'), mailBtn()));
}

let drawnScreen = null;

function renderShell() {
  const body = byId('body');
  const focused = document.activeElement;
  const keep = focused && focused.tagName === 'INPUT' && focused.id
    ? { id: focused.id, start: focused.selectionStart, end: focused.selectionEnd } : null;
  const oldMain = byId('main');
  const scroll = oldMain && drawnScreen === S.screen && S.screen !== 'restore' ? oldMain.scrollTop : 0;
  const main = h('main', { id: 'main', class: 'mainarea', 'data-screen': S.screen });
  body.replaceChildren(navMenu(), main);
  drawnScreen = S.screen;
  add(main, updateBanner(), S.setup ? stepper() : null, SCREENS[S.screen]());
  if (jobRunning() && !byId('runcard')) main.prepend(runStrip());
  renderHeaderAction();
  queueMicrotask(() => {
    main.scrollTop = scroll;
    const box = keep && byId(keep.id);
    if (box) {
      box.focus();
      try { box.setSelectionRange(keep.start, keep.end); } catch (e) { /* not a text box */ }
    }
  });
}

function screenLater(title) {
  return h('section', { class: 'screen' }, h('h1', {}, title),
    note('amber', icon('info'), ' This screen is not in this version of the app yet. It comes with a later update.'));
}

function updateBanner() {
  const u = S.ov.update || {};
  if (!['downloading', 'waiting', 'installing'].includes(u.state)) return null;
  const text = u.state === 'waiting'
    ? 'An update (version ' + u.version + ') is ready. It installs as soon as the current backup or restore finishes.'
    : 'Updating Quorvale Backup to version ' + u.version + '. It closes and opens again on its own in a moment.';
  return note('green', icon('up'), ' ', text);
}

// ---------------------------------------------------------------------------------------------
// Following a job

let jobPollRunning = false;
let jobJustStarted = false;

async function pollJob() {
  if (jobPollRunning) return;
  jobPollRunning = true;
  // What this loop last read: other readers of the job (the pause button) may see its end first.
  let wasRunning = jobRunning();
  try {
    for (;;) {
      wasRunning = wasRunning || jobJustStarted;
      jobJustStarted = false;
      try {
        S.job = await invoke('job_status');
      } catch (e) {
        return;
      }
      if (jobRunning()) {
        wasRunning = true;
        sampleSpeed();
        updateRunning();
        await sleep(JOB_POLL_MS);
        continue;
      }
      if (wasRunning) await jobEnded();
      else if (S.job && S.job.job && S.job.job.kind && !S.gate && S.ov) renderShell();  // a result from before this page
      return;
    }
  } finally {
    jobPollRunning = false;
    // A job started while this loop was taking in the end of the one before.
    if (jobJustStarted) pollJob();
  }
}

async function jobEnded() {
  PH.lookAsked.clear();
  try { S.ov = await invoke('overview'); } catch (e) { /* keep the last overview */ }
  S.path = null;
  homeStale();
  loadReport(true);
  loadPhones();
  render();
}

// Every place that starts a job: read the job once, redraw and follow it.
async function followNewJob() {
  try { S.job = await invoke('job_status'); } catch (e) { /* the poll reads it again */ }
  jobJustStarted = true;
  if (!S.gate) { renderChip(); renderShell(); }
  pollJob();
}

function updateRunning() {
  renderChip();
  const card = byId('runcard');
  const strip = byId('runstrip');
  if (card) card.replaceWith(runningCard());
  else if (strip) strip.replaceWith(runStrip());
  else if (!S.gate) renderShell();
}

// ---------------------------------------------------------------------------------------------
// Phones: the live list, read on its own cadence. A program without phone support refuses the
// call, which counts as no phones.

function phoneWatch() {
  clearTimeout(PH.timer);
  PH.timer = setTimeout(() => {
    if (!jobRunning() && !S.gate) loadPhones();
    phoneWatch();
  }, S.screen === 'phones' ? PHONES_SCREEN_EVERY_MS : PHONES_EVERY_MS);
}

async function loadPhones() {
  if (PH.looking) return;
  PH.looking = true;
  let list;
  try {
    list = await invoke('phones');
    if (!Array.isArray(list)) list = [];
  } catch (e) {
    list = PH.list || [];
  } finally {
    PH.looking = false;
  }
  for (const phone of list) {
    const before = PH.prev[phone.key];
    if (before && before !== 'ready' && phone.state === 'ready') PH.justReady[phone.key] = Date.now();
    PH.prev[phone.key] = phone.state;
  }
  const changed = JSON.stringify(list) !== JSON.stringify(PH.list);
  PH.list = list;
  lookAtPhones();
  if (changed && !S.gate && S.ov) {
    if (S.screen === 'phones' || S.screen === 'overview') renderShell();
    else renderNavOnly();
  }
}

function lookAtPhones() {
  if (jobRunning() || !PH.list) return;
  for (const phone of PH.list) {
    if (phone.state !== 'ready') { PH.lookAsked.delete(phone.key); continue; }
    if (PH.lookAsked.has(phone.key)) continue;
    PH.lookAsked.add(phone.key);
    PH.lookBusy.add(phone.key);
    invoke('phone_look', { key: phone.key }).then((look) => {
      const held = (PH.list || []).find((p) => p.key === phone.key);
      if (held && look) held.info = Object.assign(held.info || {}, look);
    }, () => {}).finally(() => {
      PH.lookBusy.delete(phone.key);
      if (S.screen === 'phones' && !S.gate) renderShell();
    });
  }
}

function renderNavOnly() {
  const badge = document.querySelector('#nav [data-nav="phones"] .badge');
  if (badge) badge.replaceWith(phoneNavBadge());
}

function phoneNavBadge() {
  const needs = (PH.list || []).some((p) => p.state === 'needs_ok' || p.state === 'not_sharing' ||
    (p.state === 'ready' && !p.last_ok));
  return needs ? h('span', { class: 'badge amber', title: 'A phone needs a step from you' }, '!') : h('span', { class: 'badge' });
}

function phoneFacts(phone) {
  if (!phone.last_ok) return [];
  const last = phone.last || {};
  const facts = [['Photos and videos', num(last.media || 0)], ['Last copied', when(phone.last_ok)]];
  if (last.oldest) facts.push(['Taken', monthRange(last.oldest, last.newest)]);
  if (phone.folder) facts.push(['Saved in', data(phone.folder)]);
  return facts;
}

function isIpad(phone) {
  return !!phone && /ipad/i.test(String(phone.name || '') + ' ' + String((phone.info && phone.info.model) || ''));
}

function ipadWords(el, phone) {
  if (!isIpad(phone)) return el;
  const swap = (t) => t.replace(/iPhone/g, 'iPad');
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if (!DATA_NODES.has(n)) n.nodeValue = swap(n.nodeValue);
  for (const e of [el, ...el.querySelectorAll('*')]) {
    for (const a of ['title', 'aria-label']) if (e.hasAttribute(a)) e.setAttribute(a, swap(e.getAttribute(a)));
  }
  return el;
}

function jobPhone() { return (PH.list || []).find((p) => p.key === S.phoneJobKey) || null; }

// ---------------------------------------------------------------------------------------------
// Home

const REPORT_SECTIONS = [
  ['pc', 'Folders on this PC', 'folder'],
  ['cloud', 'Cloud folders', 'cloud'],
  ['phones', 'Phones', 'phone'],
  ['drives', 'Other drives', 'drive'],
  ['note', 'Not on this PC', 'info'],
];
const NAMED_SECTIONS = ['pc', 'cloud', 'drives'];
const STATUS_CARD_WARNINGS = ['drive_missing', 'last_failed', 'drive_low', 'drive_fill_month'];

function screenOverview() {
  const ov = S.ov;
  const column = h('div', { class: 'homecol' });
  for (const w of ov.warnings || []) {
    if (!STATUS_CARD_WARNINGS.includes(w.kind)) add(column, note('amber', icon('warn'), ' ', sysText(w.text, placeNames())));
  }
  if (jobRunning()) add(column, runningCard());
  else add(column, heroCard(), lastResultNote());
  if (settings().setup_done) add(column, fileFindCard(), recentCard(), daysCard());
  return h('div', { class: 'home' }, column, scanPanel());
}

function heroCard() {
  const st = settings();
  if (!st.setup_done) {
    return h('section', { class: 'card hero', id: 'hero' }, h('div', { class: 'herotop' }, h('span', { class: 'heroicon grey' }, icon('shield')),
      h('div', {}, h('h2', {}, 'No backups yet'),
        h('p', {}, 'Quorvale Backup copies your Documents, Pictures, Desktop and more from your user account, exactly the way ' +
          'they are, to an external drive or the place you choose. Click Set up a backup at the top right. You pick what ' +
          'to protect, where to keep the copy, and how often it runs. Most people just click Next three times. It takes ' +
          'about a minute.'))));
  }
  const ov = S.ov;
  const dest = st.dest;
  const missing = destMissing();
  const failed = ov.last && !ov.last.ok;
  let title, line, ic, tone;
  if (missing) {
    const g = gone(dest);
    title = g.title;
    line = [g.fix, st.freq === 'manual' ? '. Then click Back up now at the top.' : ', or the missed backup starts on its own.'];
    ic = 'plug'; tone = 'amber';
  } else if (failed) {
    title = 'The last backup did not finish'; line = sysText(ov.last.message, placeNames()); ic = 'warn'; tone = 'amber';
  } else if (ov.last_ok) {
    title = 'Your files are protected';
    line = 'Last backup: ' + when(ov.last_ok.when) + '   \u00b7   Next: ' + nextLabel(st, ov.last_ok);
    ic = 'shield'; tone = 'green';
  } else {
    title = 'No backup has run yet';
    line = 'Last backup: never   \u00b7   Next: ' + nextLabel(st, ov.last_ok);
    ic = 'warn'; tone = 'amber';
  }
  const card = h('section', { class: 'card hero', id: 'hero' },
    h('div', { class: 'herotop' }, h('span', { class: 'heroicon ' + tone }, icon(ic)),
      h('div', {}, h('h2', {}, title), h('p', { class: 'heroline' }, line))));
  if (dest && ov.last_ok && ov.last_ok.ejected && ov.last && ov.last.when === ov.last_ok.when) {
    add(card, h('p', { class: 'small' }, data(dest.label), ' was ejected. It is safe to unplug.'));
  }
  if (missing) add(card, button('Check again', refresh));
  if (dest) add(card, folderBox(dest), spaceLine(dest));
  const low = (ov.warnings || []).find((w) => w.kind === 'drive_low' || w.kind === 'drive_fill_month');
  if (low) add(card, note('amber', icon('warn'), ' ', sysText(low.text, placeNames())));
  add(card, nextBackupEstimate());
  return card;
}

function folderBox(dest) {
  const path = backupPath();
  const ovDest = S.ov.dest || {};
  return h('div', { class: 'folderbox' },
    h('div', { class: 'grow' }, h('div', { class: 'small' }, 'Your backup folder'),
      h('div', { class: 'bigname' }, data(lastPart(path))),
      h('div', { class: 'small' }, 'On ', data(dest.label), ':  ', data(path))),
    h('div', { class: 'row' }, ovDest.exists ? button('Open', () => openFolder(path)) : null,
      link('Change', () => go('dest')),
      ovDest.present && isDrive(dest) ? link('Eject', ejectNow) : null));
}

function spaceLine(dest) {
  const d = S.ov.dest;
  if (!d || !d.present) return null;
  if (dest.kind === 'cloud') return h('p', {}, 'The backup uses ' + size(d.used) + ' of your ', data(dest.label), ' storage.');
  if (!d.total) return null;
  const other = Math.max(0, (d.total - d.free - d.used) * 100 / d.total);
  const ours = Math.max(0.5, d.used * 100 / d.total);
  return h('div', { class: 'space' },
    h('div', { class: 'spacebar' }, h('span', { class: 'other', style: { width: other + '%' } }),
      h('span', { class: 'ours', style: { width: ours + '%' } })),
    h('p', { class: 'small' }, 'The backup uses ' + size(d.used) + '   \u00b7   ' + size(d.free) + ' free of ' + size(d.total)));
}

function nextBackupEstimate() {
  const b = RP.data && RP.data.backup;
  if (destMissing() || !b || !b.present || !(b.next_files > 0 || !b.exists)) return null;
  let text = (b.exists ? 'The next backup copies ' : 'The first backup copies ') + num(b.next_files) +
    (b.next_files === 1 ? ' file' : ' files') + ' (' + size(b.next_bytes) + ').';
  if (b.fetch_files > 0) text += ' ' + num(b.fetch_files) + ' of them are downloaded from the cloud first.';
  return h('p', { class: 'estimate' }, text);
}

// Why finding a file is not possible now, or null.
function homeBlocked() {
  const st = settings();
  if (!st.dest) return 'Pick where the backup is kept first.';
  if (destMissing()) return [gone(st.dest).fix, ' to search your backups.'];
  if (!S.ov.last_ok) return 'Once the first backup has run, you can find any file in it here.';
  return null;
}

function fileFindCard() {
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

async function runFileFind() {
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

function fileRow(file) {
  const versions = file.versions || [];
  const newest = versions[0] || {};
  const older = versions.slice(1, 30);
  const open = FF.open.has(file.path);
  const facts = [];
  if (file.folder) facts.push(data(file.folder));
  if (newest.modified) facts.push('Changed ' + when(newest.modified));
  facts.push(size(newest.size));
  const toggle = () => { open ? FF.open.delete(file.path) : FF.open.add(file.path); row.replaceWith(fileRow(file)); };
  const row = h('div', { class: 'filerow' },
    h('div', { class: 'filemain' }, icon('file'),
      h('div', { class: 'grow' }, h('div', { class: 'filename' }, h('b', {}, data(file.name)),
        file.in_latest === false ? h('span', { class: 'tag' }, 'Not on this PC any more') : null),
      h('div', { class: 'small' }, joinParts(facts, ' \u00b7 '))),
      older.length ? link(open ? 'Hide older copies' : older.length === 1 ? '1 older copy' : older.length + ' older copies', toggle) : null,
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

function joinParts(parts, glue) { return parts.flatMap((p, i) => (i ? [glue, p] : [p])); }

function getBack(file, version) {
  invoke('start_restore', { path: version.path, name: file.name, into: null })
    .then(followNewJob, (e) => toast(errorText(e)));
}

function loadHome() {
  if (S.homeLoading) return;
  S.homeLoading = true;
  invoke('home_files').then((res) => { S.home = res; S.homeErr = null; }, (e) => { S.home = null; S.homeErr = errorText(e); })
    .finally(() => { S.homeLoading = false; if (S.screen === 'overview' && !S.gate) renderShell(); });
}

function recentCard() {
  if (homeBlocked()) return null;
  if (!S.home && !S.homeErr) {
    loadHome();
    return h('section', { class: 'card' }, h('h2', {}, 'Recently saved'), h('p', { class: 'small' }, spinner(), ' Reading your backups...'));
  }
  if (S.homeErr) {
    return h('section', { class: 'card' }, h('h2', {}, 'Recently saved'), note('red', sysText(S.homeErr, placeNames())),
      button('Try again', () => { S.homeErr = null; loadHome(); }));
  }
  const home = S.home;
  const card = h('section', { class: 'card', id: 'recentcard' });
  if (home.backups < 2) {
    add(card, h('h2', {}, 'Newest files in your backup'),
      h('p', {}, 'Your first backup holds ' + num(home.files) + ' files. These are the ones you changed most recently.'));
  } else if (home.recent_total > 0) {
    let text = 'New and changed files the last backup (' + when(home.latest) + ') picked up: ' + num(home.recent_total) +
      (home.recent_total === 1 ? ' file.' : ' files.');
    if (home.recent_total > (home.recent || []).length) text += ' The newest are below.';
    add(card, h('h2', {}, 'Recently saved'), h('p', {}, text));
  } else {
    add(card, h('h2', {}, 'Recently saved'),
      h('p', {}, 'Nothing was new or changed in the last backup (' + when(home.latest) + '). Every file was already saved.'));
  }
  return add(card, h('div', { class: 'filelist' }, (home.recent || []).map(fileRow)));
}

function loadHist() {
  if (S.histLoading) return;
  S.histLoading = true;
  invoke('history').then((runs) => { S.hist = Array.isArray(runs) ? runs : []; }, () => { S.hist = []; })
    .finally(() => { S.histLoading = false; if (S.screen === 'overview' && !S.gate) renderShell(); });
}

function daysCard() {
  if (!S.hist) loadHist();
  const counts = new Map();
  for (const run of S.hist || []) {
    const key = ymd(new Date(run.when * SECOND));
    const c = counts.get(key) || { good: 0, bad: 0 };
    run.ok ? c.good++ : c.bad++;
    counts.set(key, c);
  }
  const today = new Date();
  let daysWith = 0;
  const squares = [];
  for (let back = 29; back >= 0; back--) {
    const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
    const c = counts.get(ymd(day));
    let look = 'none', tip = 'no backup';
    if (c && c.good) {
      daysWith++;
      look = 'good';
      tip = 'backed up' + (c.good > 1 ? ' ' + c.good + ' times' : '') + (c.bad ? ', ' + c.bad + ' did not finish' : '');
    } else if (c) {
      look = 'bad'; tip = 'the backup did not finish';
    }
    squares.push(h('span', { class: 'day ' + look + (back === 0 ? ' today' : ''), title: shortDate(day) + ': ' + tip }));
  }
  const summary = S.hist ? 'Backed up on ' + daysWith + (daysWith === 1 ? ' day' : ' days') : 'Loading...';
  return h('section', { class: 'card', id: 'dayscard' },
    h('div', { class: 'row' }, h('h2', { class: 'grow' }, 'Last 30 days'), link('History', () => go('history'))),
    h('p', { class: 'small' }, summary),
    h('div', { class: 'days', role: 'img', 'aria-label': 'Backed up on ' + daysWith + ' of the last 30 days' }, squares),
    h('div', { class: 'key small' }, h('span', { class: 'day good' }), ' Backed up ', h('span', { class: 'day bad' }),
      ' Did not finish ', h('span', { class: 'day none' }), ' No backup'));
}

function homeStale() {
  S.home = null; S.homeErr = null; S.hist = null; FF.res = null;
  if (FF.q.trim().length >= 2) { FF.busy = true; runFileFind(); }
}

function loadReport(force) {
  if (RP.busy) return;
  RP.busy = true;
  const redraw = () => { if (S.screen === 'overview' && !S.gate && S.ov) renderShell(); };
  redraw();
  invoke('data_report', { force: !!force }).then((data) => { RP.data = data; RP.err = null; }, (e) => { RP.err = errorText(e); })
    .finally(() => { RP.busy = false; redraw(); });
}

function scanPanel() {
  if (!RP.data && !RP.err && !RP.busy) queueMicrotask(() => loadReport(false));
  const panel = h('aside', { class: 'scan', id: 'scan' }, h('h2', {}, 'What is on this PC'),
    h('p', { class: 'small' }, 'Where your files are, and whether each is in the backup. Click a line for details.'));
  if (RP.err) {
    return add(panel, note('red', sysText(RP.err, placeNames())), button('Try again', () => { RP.err = null; loadReport(true); }));
  }
  if (!RP.data) return add(panel, h('p', {}, spinner(), ' Looking through this PC. This takes a few seconds...'));
  const shown = REPORT_SECTIONS.map(([id]) => id);
  let lines = (RP.data.lines || []).filter((l) => shown.includes(l.section));
  if (PH.list) lines = lines.filter((l) => l.section !== 'phones').concat(phoneScanLines());
  const warns = lines.filter((l) => l.kind === 'warn').length;
  add(panel, warns === 0 ? note('green', 'Everything found is in the backup.')
    : note('amber', warns === 1 ? '1 thing needs a look. It is marked below.' : warns + ' things need a look. They are marked below.'));
  for (const [id, title, ic] of REPORT_SECTIONS) {
    const own = lines.filter((l) => l.section === id);
    if (own.length) add(panel, scanSection(id, title, ic, own));
  }
  return add(panel, h('div', { class: 'scanfoot small' }, 'Last looked: ' + when(RP.data.made) + ' ',
    link(RP.busy ? 'Looking...' : 'Look again', () => loadReport(true), { disabled: RP.busy })));
}

function toggleOpen(set, id) { set.has(id) ? set.delete(id) : set.add(id); renderShell(); }

function scanSection(id, title, ic, lines) {
  const warns = lines.filter((l) => l.kind === 'warn').length;
  const oks = lines.filter((l) => l.kind === 'ok').length;
  let badge = null;
  if (warns) badge = h('span', { class: 'badge amber' }, warns === 1 ? '1 needs a look' : warns + ' need a look');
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
  const mark = line.kind === 'ok' ? 'check' : line.kind === 'warn' ? 'warn' : 'info';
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
      line.path ? h('p', { class: 'small' }, data(line.path), ' ', link('Open', () => openFolder(line.path))) : null,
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
  return PH.list.map((p) => {
    const line = Object.assign({}, base, { title: data(p.name), facts: phoneFacts(p), path: p.last_ok ? p.folder || '' : '' });
    if (p.state === 'ready' && !p.last_ok) {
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
  if (line.action === 'phones') { go('phones'); return; }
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
  if (line.action === 'phone') loadPhones();
  await refresh();
  loadReport(true);
}

function runningTitle(j, p) {
  if (p.paused) return 'Paused';
  if (j.kind === 'restore') return 'Getting your files back';
  if (j.kind === 'phone') return j.phase || 'Copying photos';
  if (j.phase === 'Checking space') return 'Checking that the backup fits';
  if (j.phase === 'Ejecting the drive') return 'Ejecting the drive';
  return 'Backing up';
}

function pauseButton(j, p) {
  if (j.kind === 'restore' || !p.total) return null;
  return button(p.paused ? 'Resume' : 'Pause', async () => {
    try { await invoke('pause_job', { on: !p.paused }); } catch (e) { toast(errorText(e)); }
    try { S.job = await invoke('job_status'); } catch (e) { /* the poll reads it again */ }
    RATE.samples = [];
    updateRunning();
  }, { class: 'small pause' });
}

function timeLeftText(p) {
  if (p.paused) return 'Paused';
  const left = timeLeft();
  if (left) return (p.bytes ? size(speed()) + ' a second \u00b7 ' : '') + 'about ' + left + ' left';
  if (p.total && p.done > 0) return 'Working out the time left...';
  return '';
}

function bar(p) {
  return h('div', { class: 'bar' + (p.paused ? ' paused' : '') }, h('span', { style: { width: pct() + '%' } }));
}

function runningCard() {
  const j = S.job.job, p = S.job.progress;
  const phone = j.kind === 'phone' ? jobPhone() : null;
  const card = h('section', { class: 'card running', id: 'runcard' },
    h('div', { class: 'row' }, h('h2', { class: 'grow' }, runningTitle(j, p)), p.total ? h('span', { class: 'pct' }, pct() + '%') : null,
      pauseButton(j, p)),
    bar(p),
    h('div', { class: 'row small' }, h('span', { class: 'grow' }, p.total ? amountText(p) : ''), h('span', {}, timeLeftText(p))));
  if (p.current && !p.paused) add(card, h('p', { class: 'small' }, 'Now copying: ', data(p.current)));
  if (j.kind === 'backup' && j.est_files > 0) {
    add(card, h('p', { class: 'small' }, 'Looking at ' + num(j.est_files) + ' new or changed files (' + size(j.est_bytes) +
      '). Files that did not change are skipped.'));
  }
  add(card, stallNote(j, p, phone));
  if (p.paused) {
    add(card, h('p', {}, 'Paused. Nothing is lost: click Resume to carry on' + (j.kind === 'phone' ? '. Keep the phone plugged in.' : '.')));
  } else if (j.kind === 'phone') {
    add(card, h('p', {}, 'Keep the phone plugged in and unlocked until this is done. You can keep using your PC.'));
  } else {
    add(card, h('p', {}, 'You can keep using your PC. Closing this window stops the ' +
      (j.kind === 'restore' ? 'restore.' : 'backup; the next one picks up where it left off.')));
  }
  if (j.kind === 'phone') {
    add(card, h('p', { class: 'small' }, 'Stopping part way is safe: photos already copied stay copied, and the next copy skips them.'));
    if (phone && phone.kind === 'iphone' && phone.info && phone.info.connector === 'Lightning') {
      add(card, h('p', { class: 'small' }, 'This iPhone has a Lightning plug, which copies at USB 2 speed, so a big photo library ' +
        'takes a while. Only the first copy is slow; later copies only take the new photos.'));
    }
  }
  return ipadWords(card, phone);
}

function stallNote(j, p, phone) {
  const quiet = quietSeconds();
  if (j.kind === 'phone' && quiet >= 20) {
    const iphone = !!phone && phone.kind === 'iphone';
    return note('amber', 'Nothing has come from the ' + (iphone ? 'iPhone' : 'phone') + ' for ' + duration(quiet) + '. ' +
      (iphone ? 'iPhones stop sending photos when they lock. Unlock it and keep the screen on, and it carries on by itself. ' +
        'To stop it locking: on the iPhone open Settings, Display & Brightness, Auto-Lock, and pick Never while it copies ' +
        '(set it back afterwards).'
        : 'Unlock the phone and keep the screen on, and check it is still set to File transfer. It carries on by itself.'));
  }
  if (j.kind !== 'phone' && quiet >= 45 && p.current) {
    return note('amber', 'Still on ', data(p.current), '. A very big file, or one kept only online, can take a while.');
  }
  return null;
}

function runStrip() {
  const j = S.job.job, p = S.job.progress;
  const word = p.paused ? 'Paused' : j.kind === 'restore' ? 'Getting files back' : j.kind === 'phone' ? 'Copying phone photos' : 'Backing up';
  const left = timeLeft();
  const facts = [pct() + '%'];
  if (p.total) facts.push(amountText(p));
  if (left && !p.paused) facts.push('about ' + left + ' left');
  const target = j.kind === 'phone' ? 'phones' : j.kind === 'restore' ? 'restore' : 'overview';
  return h('div', { class: 'card strip', id: 'runstrip' }, p.paused ? null : spinner(), h('b', {}, word), bar(p),
    h('span', { class: 'small' }, facts.join(' \u00b7 ')), pauseButton(j, p), link('Details', () => go(target)));
}

function lastResultNote() {
  const j = S.job && S.job.job;
  if (!j || j.running || !j.kind) return null;
  const dismiss = dismissLink();
  if (j.error) return note('red result', sysText(j.error, placeNames()), ' ', dismiss);
  const r = j.result;
  if (!r) return null;
  if (j.kind === 'backup') {
    const problems = r.problems || [];
    return note('green result', h('b', {}, 'Backup finished. '),
      num(r.files_new) + ' new and ' + num(r.files_changed) + ' changed files copied (' + size(r.bytes_added) + ') in ' +
      duration(r.seconds) + '.',
      problems.length ? ' ' + (problems.length === 1 ? 'There is 1 note' : 'There are ' + problems.length + ' notes') +
        ' about this backup, like a file that was open in a program and could not be copied. See History for the list.' : null,
      (r.phones || []).map((ph) => h('div', {}, phoneLine(ph))), ' ', dismiss);
  }
  if (j.kind === 'phone') {
    const phone = r.phone || {};
    return note('green result', phoneLine(phone), ' They are in ', h('b', {}, data(phone.folder || r.folder)), '. ',
      link('See the phone', () => go('phones')), ' ', dismiss);
  }
  if (j.kind === 'restore') return restoredNote(r, dismiss);
  return null;
}

// The "OK" of a result note: clears the finished job.
function dismissLink() {
  return link('OK', async () => {
    try { await invoke('clear_job'); } catch (e) { toast(errorText(e)); }
    S.job = null;
    renderShell();
  }, { class: 'link ok' });
}

function restoredNote(r, dismiss) {
  const missing = r.failed > 0
    ? ' ' + (r.failed === 1 ? '1 file' : num(r.failed) + ' files') + ' could not be copied back.' : '';
  return note('green result', r.files === 1 ? [h('b', {}, 'Your file is back. '), 'It is in ', data(r.dest)]
    : [h('b', {}, num(r.files) + ' files are back. '), 'They are in ', data(r.dest)],
  missing, ' ', button('Open the folder', () => openFolder(r.dest), { class: 'small' }), ' ', dismiss);
}

function phoneLine(run) {
  const rest = run.problem ? run.problem
    : run.files > 0 ? num(run.files) + ' new photos and videos copied (' + size(run.bytes) + ').' : 'no new photos or videos.';
  return [h('b', {}, data(run.name), ': '), rest];
}

function backUpNow() {
  invoke('start_backup').then(() => { go('overview'); followNewJob(); }, (e) => {
    toast(errorText(e));
    pollJob();  // the refusal may be for a job this page did not start, such as a scheduled backup
  });
}

let ejecting = false;

async function ejectNow() {
  if (ejecting) return;  // a second click would eject a drive that is already gone
  ejecting = true;
  let ok = false;
  try { ok = await invoke('eject_now'); } catch (e) { ok = false; }
  toast(ok === true ? 'The drive was ejected. It is safe to unplug.'
    : 'Windows could not eject the drive. Close any windows showing files on it and try again.');
  await refresh();
  ejecting = false;
}

// ---------------------------------------------------------------------------------------------
// Get files back

function screenRestore() {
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

// ---------------------------------------------------------------------------------------------
// History

function screenHistory() {
  const card = h('section', { class: 'card', id: 'histcard' }, h('p', {}, spinner(), ' Loading...'));
  invoke('history').then((runs) => { if (card.isConnected) card.replaceChildren(historyTable(runs || [])); }, () => {});
  return h('section', { class: 'screen' }, h('h1', {}, 'History'), h('p', {}, 'Every backup this PC has run, newest first.'), card);
}

// A note of a run: "{path}: what happened". The path shows as it is.
function noteText(text, names) {
  const cut = String(text).indexOf(': ');
  return sysText(text, cut > 0 ? names.concat(text.slice(0, cut)) : names);
}

function historyTable(runs) {
  if (!runs.length) return h('p', {}, 'No backups have run yet.');
  const rows = runs.map((run) => {
    const problems = run.problems || [];
    const phoneRun = run.kind === 'phone';
    const result = h('td', {}, h('span', { class: 'dot ' + (run.ok ? 'good' : 'bad') }), ' ', sysText(run.message, placeNames().concat(run.dest)),
      problems.length ? h('details', {}, h('summary', {}, 'Notes'), h('div', { class: 'notes' },
        problems.slice(0, 50).map((p) => h('div', {}, noteText(p, placeNames().concat(run.dest)))))) : null,
      phoneRun && run.ok ? null : (run.phones || []).map((p) => h('div', { class: 'small' }, phoneLine(p))));
    let saved = '';
    if (run.ok) {
      saved = phoneRun ? num(((run.phones || [])[0] || {}).files) + ' photos and videos'
        : num(run.files_new) + ' new, ' + num(run.files_changed) + ' changed';
    }
    return h('tr', {}, h('td', {}, when(run.when)), result, h('td', {}, saved), h('td', {}, run.ok ? size(run.bytes_added) : ''),
      h('td', {}, run.ok ? duration(run.seconds) : ''));
  });
  return h('div', { class: 'tablebox' }, h('table', { class: 'history' },
    h('thead', {}, h('tr', {}, ['When', 'Result', 'Files saved', 'Added to drive', 'Took'].map((t) => h('th', {}, t)))),
    h('tbody', {}, rows)));
}

// ---------------------------------------------------------------------------------------------
// Settings

const BUSY_UPDATE_STATES = ['checking', 'downloading', 'waiting', 'installing'];
let drivesLoading = false;

function loadDrives() {
  if (drivesLoading) return;
  drivesLoading = true;
  invoke('drives').then((list) => { S.drives = list; }, () => { S.drives = S.drives || []; })
    .finally(() => { drivesLoading = false; if (S.screen === 'settings' && !S.gate) renderShell(); });
}

function updateLine(u) {
  switch (u.state) {
    case '': case undefined: return 'Checks ' + BUILD.siteHost + ' a few times a day';
    case 'checking': return 'Checking now...';
    case 'current': return 'Up to date' + (u.checked_at ? ' (checked ' + when(u.checked_at).replace(/^(Today|Yesterday)/, (w) => w.toLowerCase()) + ')' : '');
    case 'downloading': return 'Downloading version ' + u.version + '...';
    case 'waiting': return 'Version ' + u.version + ' installs when the current backup finishes';
    case 'installing': return 'Installing version ' + u.version + '...';
    default: return (u.message || 'Could not check for updates') + '. It tries again later.';
  }
}

function screenSettings() {
  if (S.drives == null) loadDrives();
  const ov = S.ov;
  const u = ov.update || {};
  const busy = BUSY_UPDATE_STATES.includes(u.state);
  const pc = ov.pc || {};
  const rows = [
    ['Version', ov.version + ' (test version)'],
    ['Updates', updateLine(u)],
    ['Terms of Use', ['Version ' + ov.terms_version + ' (agreed). ', link('Read them', showTerms)]],
    ['System', data(pc.windows)],
    [isMac() ? data(macDriveName()) : 'Drive C:', size(ov.c_free) + ' free of ' + size(ov.c_total)],
    ['Help', mailBtn()],
  ];
  const check = mainButton('Check for updates now', async (e) => {
    e.currentTarget.disabled = true;
    e.currentTarget.textContent = 'Checking...';
    try { S.ov.update = await invoke('check_updates_now'); } catch (err) { toast(errorText(err)); }
    renderShell();
  }, { disabled: busy, id: 'checknow' });
  return h('section', { class: 'screen' }, h('h1', {}, 'Settings'),
    h('section', { class: 'card' }, h('h2', {}, 'About'),
      h('dl', { class: 'about' }, rows.map(([k, v]) => [h('dt', {}, k), h('dd', { 'data-row': typeof k === 'string' ? k : 'drive' }, v)]))),
    h('p', {}, 'Updates install on their own (they are required). A backup that is running always finishes first.'), check);
}

// ---------------------------------------------------------------------------------------------
// Terms of use

async function loadTerms() {
  if (!S.terms || S.terms.terms.version < S.ov.terms_version) S.terms = await invoke('terms_info');
  return S.terms;
}

function termsText(terms) {
  return h('div', { class: 'termstext', tabindex: '0', role: 'document', 'aria-label': terms.title },
    h('p', { class: 'small' }, 'Version ' + terms.version + ' \u00b7 Last updated ' + longDate(terms.updated)),
    h('p', {}, terms.intro),
    (terms.sections || []).map((s) => [h('h3', {}, s.heading), (s.paras || []).map((p) => h('p', {}, p))]));
}

async function showTerms() {
  let held;
  try { held = await loadTerms(); } catch (e) { toast(errorText(e)); return; }
  const close = mainButton('Close', () => layer.remove());
  const layer = h('div', { class: 'layer', role: 'dialog', 'aria-modal': 'true' },
    h('div', { class: 'card dialog wide' }, h('h2', {}, held.terms.title), termsText(held.terms),
      h('div', { class: 'row' }, h('span', { class: 'grow small' }, 'Also at ', data(BUILD.termsPage)), close)));
  document.body.appendChild(layer);
  close.focus();
}

function renderTermsGate() {
  const body = byId('body');
  const drawn = S.terms;
  if (!drawn || drawn.terms.version < S.ov.terms_version) {
    body.replaceChildren(h('div', { class: 'gate' }, h('section', { class: 'card gatecard' }, h('p', {}, spinner(), ' Loading...'))));
    loadTerms().then(() => { if (S.gate) renderTermsGate(); }, (e) => {
      body.replaceChildren(h('div', { class: 'gate' }, note('red', 'Could not show the Terms of Use: ', errorText(e))));
    });
    return;
  }
  const version = drawn.terms.version;
  const agree = mainButton('I agree', async () => {
    try { await invoke('accept_terms', { version }); } catch (e) { toast(errorText(e)); return; }
    S.terms = null;
    refresh();
  }, { class: 'main big', id: 'agree' });
  body.replaceChildren(h('div', { class: 'gate' }, h('section', { class: 'card gatecard' },
    h('h1', {}, drawn.accepted > 0 ? 'Our Terms of Use have changed' : 'Please read the Terms of Use'),
    h('p', {}, 'To keep using Quorvale Backup, you need to agree to them. Your backups are not affected.'),
    termsText(drawn.terms),
    h('div', { class: 'row end' }, button('I do not agree', declineTerms, { id: 'decline' }), agree))));
}

async function declineTerms() {
  try { await invoke('decline_terms'); } catch (e) { toast(errorText(e)); return; }
  S.terms = null;
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Start

function overviewTick() {
  if (jobRunning()) return;
  if (!S.gate) {
    refresh();
    pollJob();  // a scheduled backup starts without the page
    return;
  }
  invoke('overview').then((ov) => {
    const changed = ov.terms_needed !== S.ov.terms_needed || ov.terms_version !== S.ov.terms_version;
    S.ov = ov;
    if (changed) render();
  }, () => {});
}

function boot() {
  invoke('overview').then((ov) => {
    S.ov = ov;
    render();
    pollJob();
    loadPhones();
    phoneWatch();
    setInterval(overviewTick, OVERVIEW_EVERY_MS);
  }, (e) => {
    byId('body').replaceChildren(h('div', { class: 'mainarea' }, note('red', 'Could not start: ', errorText(e))));
  });
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watchForEmail);
else watchForEmail();
boot();

// =============================================================================================
// Setup screens: files, schedule, destination, wizard

// The Mac keeps videos in "Movies"; the other names are the ones users expect either way.
const STANDARD_FOLDERS = ['desktop', 'documents', 'pictures', 'music', 'videos', 'movies', 'downloads', 'favorites',
  'contacts'];
const HOUR_STEPS = [1, 2, 3, 4, 6, 8, 12];
const WEEKDAY_NAMES = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const NTH = [[1, 'first'], [2, 'second'], [3, 'third'], [4, 'fourth'], [5, 'last']];
const WIZARD_STEPS = [['files', 'What to back up'], ['dest', 'Where to keep it'], ['schedule', 'When it runs']];
const FOLDER_FIND_DELAY_MS = 350;
const SIZE_WORKERS = 3;
const LOCAL_WARN = 'This folder is on the same drive as your files. If this PC breaks or is stolen, this backup is ' +
  'lost with it. Use it as an extra copy, and keep a USB drive backup too.';
const CLOUD_PROVIDERS = [['onedrive', 'OneDrive'], ['gdrive', 'Google Drive'], ['dropbox', 'Dropbox'],
  ['icloud', 'iCloud Drive']];

function homeFolder() { return ((S.ov && S.ov.pc) || {}).home || ''; }
function sameText(a, b) { return String(a).toLowerCase() === String(b).toLowerCase(); }
function trimSlashes(path) { return String(path).replace(/[/\\]+$/, ''); }
function planChanged() { saveSettings(); renderShell(); }
function setPlan(field, value) { settings()[field] = value; planChanged(); }

// Inputs get their text through the property, so typed text never lands in an attribute.
function textBox(props, value) { return h('input', Object.assign({}, props, { value: value || '' })); }

function choiceButton(selected, iconName, label, sub, onPick, props) {
  return button([icon(iconName), h('span', { class: 'choice-text' }, h('span', { class: 'choice-label' }, label),
    sub ? h('span', { class: 'choice-sub' }, sub) : null)], onPick,
  Object.assign({ class: 'choice' + (selected ? ' on' : ''), role: 'radio', 'aria-checked': String(selected) },
    props || {}));
}

// ---- The wizard ----

function stepper() {
  const bar = h('ol', { class: 'stepper', 'aria-label': 'Setup steps' });
  WIZARD_STEPS.forEach(([, label], i) => {
    const n = i + 1;
    if (i) bar.appendChild(h('li', { class: 'step-line', 'aria-hidden': 'true' }));
    const state = n < S.setup ? 'done' : n === S.setup ? 'current' : 'todo';
    bar.appendChild(h('li', { class: 'step ' + state, 'aria-current': n === S.setup ? 'step' : null },
      h('span', { class: 'step-num' }, n < S.setup ? icon('check') : String(n)),
      h('span', { class: 'step-label' }, label)));
  });
  return bar;
}

function wizardStep(step) {
  S.setup = step;
  go(WIZARD_STEPS[step - 1][0]);
}

function filesChosen(st) { return st.mode === 'all' || st.picked.length > 0 || st.extra.length > 0; }

function wizardFoot(step) {
  if (S.setup !== step) return null;
  const st = settings();
  const next = step === 1 ? mainButton('Next: where to keep it', () => wizardStep(2), { disabled: !filesChosen(st) })
    : step === 2 ? mainButton('Next: when it runs', () => wizardStep(3), { disabled: !st.dest })
      : mainButton('Finish and back up now', (e) => finishSetup(e.currentTarget));
  next.id = 'wizard-next';
  return h('div', { class: 'wizard-foot' }, step > 1 ? button('Back', () => wizardStep(step - 1)) : null,
    h('div', { class: 'spacer' }), next);
}

async function finishSetup(finish) {
  const st = settings();
  finish.disabled = true;
  st.setup_done = true;
  try {
    await invoke('save_settings', { settings: st });
  } catch (e) {
    // Not stored: stay in the wizard so the user can try again.
    st.setup_done = false;
    finish.disabled = false;
    toast(errorText(e));
    return;
  }
  S.setup = 0;
  try {
    S.ov = await invoke('overview');
  } catch (e) {
    // The plan is stored; the next refresh brings the rest.
  }
  backUpNow();
}

// ---- Files on this PC ----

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

// Three workers measure every folder shown that has no size yet.
function measureFolders() {
  S.sizes = S.sizes || {};
  const queue = (S.folders || []).map((f) => f.path).concat(settings().extra)
    .filter((p, i, all) => !(p in S.sizes) && all.indexOf(p) === i);
  for (const path of queue) S.sizes[path] = null;
  const worker = async () => {
    while (queue.length) {
      const path = queue.shift();
      try {
        S.sizes[path] = await invoke('folder_size', { path });
      } catch (e) {
        return;  // the path keeps showing "Measuring..."
      }
      if (S.screen === 'files') renderShell();
    }
  };
  for (let i = 0; i < SIZE_WORKERS; i++) worker();
}

function isTicked(folder) {
  const st = settings();
  return st.mode === 'all' || st.picked.some((name) => sameText(name, folder.name));
}

function sizeText(path) {
  const measured = S.sizes && S.sizes[path];
  return measured ? size(measured.bytes) + ' \u00b7 ' + num(measured.files) + ' files' : 'Measuring...';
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

function addExtraPath(path) {
  const st = settings();
  if (!st.extra.some((p) => sameText(p, path))) st.extra.push(path);
  planChanged();
  measureFolders();
}

function removeExtraPath(path) {
  setPlan('extra', settings().extra.filter((p) => !sameText(p, path)));
}

async function addFolderFromDrives() {
  let path;
  try {
    path = await invoke('pick_folder', { start: null, title: 'Pick a folder on this PC or on one of its drives' });
  } catch (e) {
    toast(errorText(e));
    return;
  }
  if (!path) return;
  if (!path.startsWith('/')) {
    toast('That is not a folder on this PC. To back up a phone, use the Phones page.');
    return;
  }
  if (settings().mode === 'all' && under(path, homeFolder())) {
    toast('That folder is already in your user folder, so it is backed up.');
    return;
  }
  addExtraPath(path);
}

// Ticked user folders, then extra folders; a folder inside another chosen one counts once.
function chosenPaths() {
  const all = (S.folders || []).filter(isTicked).map((f) => f.path).concat(settings().extra);
  return all.filter((p, i) => !all.some((q, j) => j !== i && under(p, q) && !(sameText(p, q) && j > i)));
}

function estimate() {
  const paths = chosenPaths();
  let bytes = 0;
  let files = 0;
  let measured = 0;
  for (const path of paths) {
    const answer = S.sizes && S.sizes[path];
    if (!answer) continue;
    bytes += answer.bytes;
    files += answer.files;
    measured++;
  }
  return { bytes, files, provisional: measured < paths.length, nothingYet: paths.length > 0 && measured === 0 };
}

function fitLine(total) {
  const dest = settings().dest;
  if (!dest) return 'Pick a drive in the next step.';
  const state = S.ov.dest;
  if (!state || !state.present) return [gone(dest).title, '.'];
  if (total > state.free) {
    return ['Too big for ', data(dest.label), ': it has ' + size(state.free) +
      ' free. Pick fewer folders or a bigger drive.'];
  }
  return ['Fits on ', data(dest.label), ' with ' + size(state.free - total) + ' to spare.'];
}

function estimatePanel() {
  const est = estimate();
  return h('div', { class: 'card estimate', id: 'estimate' },
    h('h3', {}, 'Estimated backup'),
    h('div', { class: 'est-size' }, est.nothingYet ? '...' : size(est.bytes)),
    h('div', { class: 'est-files' }, num(est.files) + ' files' + (est.provisional ? ' so far' : '')),
    h('p', { class: 'est-fit' }, fitLine(est.bytes)),
    settings().dest ? h('p', {}, 'Copied into ', h('b', {}, data(backupPath()))) : null,
    h('p', { class: 'muted' }, 'The first backup copies all of it. After that, only new and changed files are copied.'),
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
      icon('folder'), h('span', { class: 'path' }, data(path)), h('span', { class: 'folder-size' }, sizeText(path)),
      link('Remove', () => removeExtraPath(path))))));
  }
  card.appendChild(button('Add a folder from C: or another drive', addFolderFromDrives, { id: 'add-extra' }));
  return card;
}

function screenFiles() {
  if (!S.folders) loadFolders();
  const st = settings();
  const home = data(homeFolder());
  return h('section', { class: 'screen setup' },
    h('h1', {}, 'What to back up from this PC'),
    h('p', { class: 'lead' }, 'Backs up your Documents, Pictures, Desktop and more from your user account, exactly the ' +
      'way they are, to an external drive or the place you choose. Your user folder (', home, ') is picked for ' +
      'you. Pick single folders instead, or add folders from C: or another drive.'),
    h('div', { class: 'choices', role: 'radiogroup', 'aria-label': 'What to back up' },
      choiceButton(st.mode === 'all', 'home', 'My whole user folder',
        ['Everything in ', data(homeFolder()), ', including folders you make later'], () => setMode('all'),
        { id: 'mode-all' }),
      choiceButton(st.mode === 'pick', 'check', 'Let me pick folders', 'Tick only the folders you want',
        () => setMode('pick'), { id: 'mode-pick' })),
    findCard(),
    h('div', { class: 'two-col' },
      h('div', { class: 'col' }, userFoldersCard(), extraFoldersCard()),
      h('div', { class: 'col side' }, estimatePanel())),
    wizardFoot(1));
}

// ---- The folder finder ----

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

function foundState(folder) {
  const st = settings();
  const inside = belowHome(folder.path);
  const isTop = !!inside && inside.length === 1;
  if (st.extra.some((p) => sameText(p, folder.path))) return { state: 'added' };
  if (st.mode === 'all' && inside) return { state: 'covered', text: 'Already backed up' };
  if (st.mode === 'pick' && inside) {
    const picked = st.picked.find((name) => sameText(name, inside[0]));
    if (picked !== undefined) {
      return isTop ? { state: 'picked' } : { state: 'covered', text: ['Backed up with ', data(picked)] };
    }
  }
  const holder = st.extra.find((p) => under(folder.path, p));
  if (holder !== undefined) return { state: 'covered', text: ['Backed up with ', data(holder)] };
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
      h('span', { class: 'path' }, data(folder.path))),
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

function findCard() {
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

// ---- When it runs ----

function selectList(id, label, options, current, onChange) {
  const list = h('select', { id, 'aria-label': label },
    options.map(([value, text]) => h('option', { value: String(value) }, text)));
  list.value = String(current);
  list.addEventListener('change', () => onChange(Number(list.value)));
  return list;
}

function midnightLine(st) {
  const hours = Math.min(Math.max(st.every_hours || 1, 1), 24);
  const shown = Math.min(4, Math.floor(24 / hours));
  const before = new Date();
  before.setHours(0, -1, 0, 0);  // 11:59 PM of the day before
  const slots = nextSlots(st, before, shown).map(timeOf);
  return 'Counted from midnight: ' + slots.join(', ') + (Math.ceil(24 / hours) > shown ? ', and so on.' : '.');
}

function toggleDay(day) {
  const days = settings().days;
  setPlan('days', days.includes(day) ? days.filter((d) => d !== day) : days.concat([day]).sort((a, b) => a - b));
}

function dayOfMonthOptions() {
  const options = [];
  for (let d = 1; d <= 31; d++) options.push([d, ordinal(d)]);
  options.push([0, 'last day']);
  return options;
}

function timeOptions(st) {
  const options = [];
  for (let m = 0; m < 24 * 60; m += 30) options.push([m, minutesLabel(m)]);
  if (st.at_min % 30 !== 0) options.push([st.at_min, minutesLabel(st.at_min)]);
  return options;
}

function addPickedDate(value) {
  const today = ymd(new Date());
  if (!value) return toast('Pick a date on the calendar first.');
  if (value < today) return toast('That date has already passed.');
  const dates = settings().dates;
  setPlan('dates', dates.includes(value) ? dates : dates.concat([value]).sort());
}

function datesPart(st) {
  const today = ymd(new Date());
  const thisYear = new Date().getFullYear();
  const picker = textBox({ id: 'date-pick', type: 'date', min: today, 'aria-label': 'Date' }, '');
  const part = h('div', { class: 'sched-part' }, h('div', { class: 'row' }, picker,
    button('Add date', () => addPickedDate(picker.value), { id: 'add-date' })));
  if (!st.dates.length) {
    return add(part, h('p', { class: 'muted' },
      'No dates yet. Pick a day on the calendar and click Add date. Add as many as you like.'));
  }
  add(part, h('div', { class: 'tags' }, st.dates.map((date) => {
    const day = fromYmd(date);
    return h('span', { class: 'tag date-tag' + (date < today ? ' passed' : '') },
      shortDate(day, day.getFullYear() !== thisYear) + (date < today ? ' (passed)' : ''),
      button('\u00d7', () => setPlan('dates', settings().dates.filter((d) => d !== date)),
        { class: 'tag-x', 'aria-label': 'Remove ' + date, title: 'Remove' }));
  })));
  if (st.dates.some((d) => d < today)) {
    add(part, link('Clear the dates that passed', () => setPlan('dates', settings().dates.filter((d) => d >= today)),
      { id: 'clear-passed' }));
  }
  return part;
}

function monthlyPart(st) {
  const part = h('div', { class: 'sched-part' }, h('div', { class: 'seg' },
    [['day', 'On a date'], ['nth', 'On a weekday']].map(([mode, text]) => button(text, () => setPlan('month_mode', mode),
      { class: 'seg-btn' + (st.month_mode === mode ? ' on' : ''), 'aria-pressed': String(st.month_mode === mode) }))));
  if (st.month_mode === 'nth') {
    return add(part, h('div', { class: 'row' }, 'On the',
      selectList('month-nth', 'Which one', NTH, Math.min(Math.max(st.month_nth, 1), 5), (v) => setPlan('month_nth', v)),
      selectList('month-wday', 'Weekday', WEEKDAY_NAMES.map((name, i) => [i, name]), st.month_wday,
        (v) => setPlan('month_wday', v)),
      'of each month'));
  }
  add(part, h('div', { class: 'row' }, 'On the',
    selectList('month-day', 'Day of the month', dayOfMonthOptions(), st.month_day, (v) => setPlan('month_day', v)),
    'of each month'));
  if (st.month_day > 28) {
    add(part, h('p', { class: 'muted' }, 'In months without a ' + ordinal(st.month_day) +
      ', it runs on the last day of the month.'));
  }
  return part;
}

function afterThatLine(st) {
  if (!['weekly', 'monthly', 'dates'].includes(st.freq)) return null;
  const thisYear = new Date().getFullYear();
  const later = nextSlots(st, new Date(), 4).slice(1);
  if (!later.length) return null;
  return h('p', { id: 'after-that' },
    'After that: ' + later.map((d) => shortDate(d, d.getFullYear() !== thisYear)).join(', '));
}

function scheduleControls(st) {
  if (st.freq === 'hourly') {
    return h('div', { class: 'sched-part' },
      h('div', { class: 'row' }, 'Every', selectList('every-hours', 'How many hours',
        HOUR_STEPS.map((n) => [n, hoursWord(n)]), st.every_hours, (v) => setPlan('every_hours', v))),
      h('p', { class: 'muted', id: 'midnight-line' }, midnightLine(st)));
  }
  if (st.freq === 'weekly') {
    return h('div', { class: 'sched-part' },
      h('div', { class: 'row' }, 'On', WEEKDAYS.map((name, i) => button(name, () => toggleDay(i),
        { class: 'day-btn' + (st.days.includes(i) ? ' on' : ''), 'aria-pressed': String(st.days.includes(i)) }))),
      st.days.length ? h('p', { class: 'muted' }, 'Pick one day for once a week, or more days for more often.')
        : note('red', 'Pick at least one day.'));
  }
  if (st.freq === 'monthly') return monthlyPart(st);
  if (st.freq === 'dates') return datesPart(st);
  return null;
}

function screenSchedule() {
  const st = settings();
  const freqs = [['hourly', 'Every few hours'], ['daily', 'Every day'], ['weekly', 'Every week'],
    ['monthly', 'Every month'], ['dates', 'On dates I pick'], ['plugged', 'When the drive is plugged in'],
    ['manual', 'Only when I click Back up now']];
  const timed = ['daily', 'weekly', 'monthly', 'dates'].includes(st.freq);
  return h('section', { class: 'screen setup' },
    h('h1', {}, 'When it runs'),
    h('p', { class: 'lead' }, 'After the first full copy, each backup only copies what changed, so it is quick.'),
    h('div', { class: 'card' },
      h('h3', {}, 'How often'),
      h('div', { class: 'freq-list', role: 'radiogroup', 'aria-label': 'How often' }, freqs.map(([value, text]) =>
        button(text, () => setPlan('freq', value), { class: 'seg-btn' + (st.freq === value ? ' on' : ''),
          role: 'radio', 'data-freq': value, 'aria-checked': String(st.freq === value) }))),
      scheduleControls(st),
      timed ? h('div', { class: 'row' }, 'At',
        selectList('at-min', 'Time', timeOptions(st), st.at_min, (v) => setPlan('at_min', v))) : null,
      h('p', { id: 'next-backup' }, 'Next backup: ', h('b', {}, nextLabel(st, S.ov.last_ok))),
      afterThatLine(st)),
    note('amber', icon('clock'), ' In this test version, scheduled backups run while Quorvale Backup is open (it ' +
      'can sit minimized). If the PC was off at backup time, the backup runs when you next open the app. Running ' +
      'with the app closed comes in the next version.'),
    wizardFoot(3));
}

// ---- Where it is kept ----

async function loadPlaces() {
  if (S.placesLoading) return;
  S.placesLoading = true;
  const [drives, clouds] = await Promise.all([
    invoke('drives').catch((e) => { toast(errorText(e)); return []; }),
    invoke('cloud_folders').catch(() => [])]);
  S.drives = drives;
  S.clouds = clouds;
  S.placesLoading = false;
  if (S.screen === 'dest' && !S.gate) renderShell();
}

function otherDrives() { return (S.drives || []).filter((d) => !d.is_system); }
function driveIcon(drive) { return drive.kind === 'network' ? 'network' : 'drive'; }

function drivePlace(drive) {
  return { root: drive.root, kind: drive.kind, label: drive.label, ic: driveIcon(drive),
    sub: kindWord(drive.kind) + ' \u00b7 ' + size(drive.free) + ' free of ' + size(drive.total) };
}

function cloudChoice(cloud, inner) {
  return { root: inner || cloud.path, kind: 'cloud', label: cloud.name, ic: 'cloud', cloud,
    sub: inner ? data(inner) : ['Saved in your ', data(cloud.name), ' folder; the ', data(cloud.app),
      ' app uploads it', cloud.running ? '' : ' \u00b7 the app is not running'] };
}

function placeOfMac(path) {
  const name = lastPart(path);
  let drive = null;
  for (const d of otherDrives()) {
    const root = trimSlashes(d.root);
    if ((path === d.root || path.startsWith(root + '/')) && (!drive || d.root.length > drive.root.length)) drive = d;
  }
  if (!drive) return { root: path, kind: 'folder', label: name + ' on this Mac', sub: data(path), ic: 'folder', local: true };
  if (trimSlashes(path) === trimSlashes(drive.root)) {
    return { root: path, kind: drive.kind, label: drive.label, ic: driveIcon(drive),
      sub: kindWord(drive.kind) + ' \u00b7 ' + size(drive.free) + ' free' };
  }
  return { root: path, kind: drive.kind, label: name + ' on ' + drive.label, sub: data(path), ic: 'folder' };
}

function placeOf(path) {
  const cloud = (S.clouds || []).find((c) => under(path, c.path));
  return cloud ? cloudChoice(cloud, path) : placeOfMac(path);
}

async function pickDestFolder(start, title) {
  if (!S.drives || !S.clouds) await loadPlaces();
  let path;
  try {
    path = await invoke('pick_folder', { start: start || null, title });
  } catch (e) {
    toast(errorText(e));
    return;
  }
  if (!path) return;
  pickPlace(placeOf(path));
}

function placeNotes(place) {
  if (place.kind === 'network') {
    return [note('amber', 'The NAS or PC has to be turned on when a backup runs. If it is off, the backup waits and ' +
      'runs once it is back.')];
  }
  if (place.kind !== 'cloud') return [];
  const cloud = place.cloud || (S.clouds || []).find((c) => under(place.root, c.path)) || null;
  const app = () => data(cloud ? cloud.app : place.label);
  const label = () => data(place.label);
  const notes = [];
  if (cloud && !cloud.running) {
    notes.push(note('red', 'The ', app(), ' app is not running, so nothing gets uploaded. Open ', app(), ' and sign in.'));
  }
  notes.push(note('amber', 'Saved in your ', label(), ' folder; the ', app(), ' app uploads it. It uses your ', label(),
    ' storage, so check your plan has room. The first upload can take a day or more, so leave this PC on and ' +
    'online. Once uploaded, the copy on this PC is let go to save room.'));
  return notes;
}

function currentPlace() {
  const dest = settings().dest;
  if (!dest) return null;
  const present = !!(S.ov.dest && S.ov.dest.present);
  const first = dest.kind === 'network' || dest.kind === 'cloud' ? data(dest.root) : kindWord(dest.kind);
  const ic = dest.kind === 'cloud' ? 'cloud' : dest.kind === 'network' ? 'network' : isDrive(dest) ? 'drive' : 'folder';
  return { root: dest.root, kind: dest.kind, label: dest.label, ic,
    sub: [first, present ? '' : ' \u00b7 ' + gone(dest).short.toLowerCase()] };
}

function pickPlace(place) {
  S.destPick = place;
  S.net = null;
  S.destMsg = null;
  renderShell();
}

function placeChoice(place) {
  const dest = settings().dest;
  const selected = !S.net && (S.destPick ? sameText(S.destPick.root, place.root) : !!dest && sameText(dest.root, place.root));
  return choiceButton(selected, place.ic, data(place.label), place.sub, () => pickPlace(place), { 'data-root': place.root });
}

// The drives, then the current place and the picked one when they are none of the listed places.
function placeChoices() {
  const places = otherDrives().map(drivePlace);
  const listed = places.concat((S.clouds || []).map((c) => cloudChoice(c)));
  const current = currentPlace();
  if (current && !listed.some((p) => sameText(p.root, current.root))) places.push(current);
  const pick = S.destPick;
  if (pick && !listed.concat(places).some((p) => sameText(p.root, pick.root))) places.push(pick);
  return places;
}

function openNetForm() {
  S.net = S.net || { path: '', user: '', pw: '', remember: true, askLogin: false, msg: null, busy: false };
  S.destPick = null;
  S.destMsg = null;
  renderShell();
}

function closeNetForm() {
  S.net = null;  // the typed password goes with the form
  renderShell();
}

function cloudHint() {
  if (!S.clouds) return null;
  if (!S.clouds.length) {
    return h('p', { class: 'muted' }, 'No cloud storage app found on this PC. To back up to OneDrive, Google Drive, ' +
      'Dropbox or iCloud Drive, install its app on this PC and sign in, then click Look again.');
  }
  const missing = CLOUD_PROVIDERS.filter(([id]) => !S.clouds.some((c) => c.provider === id)).map(([, name]) => name);
  if (!missing.length) return null;
  const names = missing.length > 1 ? missing.slice(0, -1).join(', ') + ' or ' + missing[missing.length - 1] : missing[0];
  return h('p', { class: 'muted' }, 'Use ' + names + ' instead? Install its app on this PC and sign in, then click ' +
    'Look again.');
}

function lookAgainForPlaces() {
  S.drives = null;
  S.clouds = null;
  renderShell();
}

function destChoicesColumn() {
  const places = placeChoices();
  return h('div', { class: 'col' },
    h('h3', {}, 'Drives and folders'),
    h('div', { class: 'choices', role: 'radiogroup', 'aria-label': 'Drives and folders' },
      places.map(placeChoice),
      S.drives && !places.length
        ? h('p', { class: 'muted' }, 'No backup drive found. Plug in a USB drive, then click Look again.') : null,
      choiceButton(false, 'folder', 'A folder on a drive',
        'Pick a folder, or make a new one, on a USB drive or another drive',
        () => pickDestFolder(null, 'Pick or make a folder for the backup'), { id: 'pick-drive-folder' }),
      choiceButton(!!S.net, 'network', 'A network folder', 'A shared folder on a NAS or another PC, like \\\\NAS\\Backups',
        openNetForm, { id: 'open-net' }),
      choiceButton(false, 'home', 'A folder in my files',
        'Like Documents\\Backups on this PC. Handy as an extra copy, but not safe on its own',
        () => pickDestFolder(homeFolder(), 'Pick or make a folder in your files for the backup'),
        { id: 'pick-home-folder' })),
    h('h3', {}, 'Your cloud storage'),
    h('div', { class: 'choices', role: 'radiogroup', 'aria-label': 'Your cloud storage' },
      (S.clouds || []).map((c) => placeChoice(cloudChoice(c)))),
    cloudHint(),
    link('Look again for drives and cloud storage', lookAgainForPlaces, { id: 'look-again' }));
}

function destMessage() {
  return S.destMsg ? note(S.destMsg.ok ? 'amber' : 'red', S.destMsg.text) : null;
}

function newPlacePanel() {
  const place = S.destPick;
  const panel = h('div', { class: 'card', id: 'new-place' }, h('h3', {}, place ? ['Use ', data(place.label)] : 'Pick a drive'));
  if (place) {
    const where = h('b', { id: 'new-path' });
    const showPath = () => { where.textContent = joinPath(place.root, (S.folderName || '').trim() || defaultFolder()); };
    const box = textBox({ id: 'newfolder', maxlength: 80, placeholder: defaultFolder() }, S.folderName);
    box.addEventListener('input', () => { S.folderName = box.value; showPath(); });
    showPath();
    add(panel, h('label', { for: 'newfolder' }, 'Name of the backup folder (you can leave it blank)'), box,
      h('p', {}, 'Your files will be copied into ', where, ', exactly as they are on this PC.'),
      place.local ? note('red', LOCAL_WARN) : null,
      placeNotes(place));
  }
  return add(panel, destMessage(),
    mainButton(place ? 'Use this folder' : 'Use this drive', useDest, { id: 'use-dest', disabled: !place }));
}

// Calls a command that answers {ok, message, folder}; a refusal or a false ok shows in red under the
// place. The answer's message names the place and folder (names), which show as they are.
async function placeAction(command, args, names) {
  let answer;
  try {
    answer = await invoke(command, args);
  } catch (e) {
    answer = { ok: false, message: errorText(e) };
  }
  const text = sysText(answer.message, names.concat(placeNames(), answer.folder || []));
  if (answer.ok) return Object.assign({}, answer, { text });
  S.destMsg = { ok: false, text };
  renderShell();
  return null;
}

async function useDest() {
  const place = S.destPick;
  if (!place) return;
  S.destMsg = { ok: true, text: 'Setting up the backup folder...' };
  renderShell();
  const folder = (S.folderName || '').trim();
  const answer = await placeAction('set_destination', { root: place.root, kind: place.kind, label: place.label, folder },
    [place.label, joinPath(place.root, folder || defaultFolder()), place.root]);
  if (!answer) return;
  S.destPick = null;
  S.folderName = '';
  S.renameTo = null;
  S.destMsg = null;
  toast(answer.text);
  await refresh();
}

function currentFolderName() {
  const dest = settings().dest;
  return dest.folder || lastPart((S.ov.dest && S.ov.dest.folder) || '') || defaultFolder();
}

async function renameFolder() {
  const name = (S.renameTo || '').trim();
  const answer = await placeAction('rename_backup_folder', { name }, [joinPath(settings().dest.root, name)]);
  if (!answer) return;
  S.renameTo = null;
  S.destMsg = null;
  if (answer.message) toast(answer.text);
  await refresh();
}

function settingSwitch(id, field, label, help) {
  const box = h('input', { type: 'checkbox', id, role: 'switch' });
  box.checked = !!settings()[field];
  box.addEventListener('change', () => setPlan(field, box.checked));
  return h('label', { class: 'switch-row', for: id }, box,
    h('span', {}, h('span', { class: 'switch-label' }, label), h('span', { class: 'choice-sub' }, help)));
}

// On a drive of its own: under "/Volumes" on a Mac, or under one of the listed drives.
function onOtherDrive(root) {
  return root.startsWith('/Volumes/') || otherDrives().some((d) => under(root, d.root));
}

function currentPlacePanel() {
  const st = settings();
  const dest = st.dest;
  const state = S.ov.dest || {};
  const drive = isDrive(dest);
  const heading = drive ? 'The backup drive' : dest.kind === 'network' ? 'The network folder'
    : dest.kind === 'cloud' ? 'Your cloud storage' : 'The backup folder';
  const current = currentFolderName();
  const typed = () => (S.renameTo == null ? current : S.renameTo).trim();
  const canRename = () => typed() !== '' && typed() !== current;
  const renameButton = button('Rename', () => { if (canRename()) renameFolder(); },
    { id: 'rename', disabled: !canRename() });
  const box = textBox({ id: 'renamefolder', maxlength: 80 }, S.renameTo == null ? current : S.renameTo);
  box.addEventListener('input', () => { S.renameTo = box.value; renameButton.disabled = !canRename(); });
  box.addEventListener('keydown', (e) => { if (e.key === 'Enter' && canRename()) renameFolder(); });
  const folderPath = state.folder || joinPath(dest.root, current);
  const watchLabel = drive ? 'Warn me when the backup drive is not plugged in'
    : dest.kind === 'network' ? 'Warn me when the network folder can\'t be reached'
      : 'Warn me when the backup folder is missing';
  return h('div', { class: 'card', id: 'current-place' },
    h('h3', {}, heading),
    h('p', {}, 'Your files are copied into'), h('p', { class: 'path' }, h('b', {}, data(folderPath))),
    state.present ? button('Open the backup folder', () => openFolder(state.exists ? folderPath : dest.root)) : null,
    h('label', { for: 'renamefolder' }, 'Name of the backup folder'),
    h('div', { class: 'row' }, box, renameButton),
    destMessage(),
    settingSwitch('watch-drive', 'watch_drive', watchLabel,
      'The home screen tells you, and the missed backup runs as soon as it is back.'),
    placeNotes({ root: dest.root, kind: dest.kind, label: dest.label }),
    drive ? settingSwitch('eject-after', 'eject_after', 'Safely eject the drive when the backup finishes',
      'Then it is safe to unplug. Ransomware cannot reach a drive that is not connected.') : null,
    drive && st.eject_after && TIMED.includes(st.freq) ? note('amber', 'After an eject, Windows only sees the drive ' +
      'again once it is unplugged and plugged back in. A drive that stays plugged in would be missed next time.') : null,
    !onOtherDrive(dest.root) && dest.kind !== 'cloud' ? note('red', LOCAL_WARN) : null);
}

async function connectShare() {
  const net = S.net;
  if (!net || net.busy) return;
  const path = net.path.trim();
  if (!path) {
    net.msg = { ok: false, text: 'Type the address of the network folder, like \\\\NAS\\Backups.' };
    renderShell();
    return;
  }
  net.busy = true;
  net.msg = { ok: true, text: 'Connecting...' };
  renderShell();
  let answer;
  try {
    answer = await invoke('connect_share', { path, user: net.user, password: net.pw, remember: net.remember });
  } catch (e) {
    answer = { ok: false, status: 'error', message: errorText(e) };
  }
  if (S.net !== net) return;  // cancelled meanwhile
  net.busy = false;
  if (answer.ok) {
    S.net = null;  // the typed password goes with the form
    S.destPick = { root: answer.path, kind: 'network', label: answer.label, sub: data(answer.path), ic: 'network' };
    S.destMsg = null;
  } else {
    net.msg = { ok: false, text: sysText(answer.message, shareNames([path, answer.path])) };
    if (answer.status === 'need_login' || answer.status === 'wrong_login') net.askLogin = true;
    if (answer.path) net.path = answer.path;
  }
  renderShell();
}

// Share addresses as typed or answered, and the names of their computers, which messages name.
function shareNames(addresses) {
  const hosts = addresses.map((a) => String(a || '').replace(/^smb:/i, '').split(/[\\/]+/).filter(Boolean)[0]);
  return addresses.concat(hosts);
}

function netForm() {
  const net = S.net;
  const field = (id, key, props) => {
    const box = textBox(Object.assign({ id, autocomplete: 'off' }, props), net[key]);
    box.addEventListener('input', () => { net[key] = box.value; });
    box.addEventListener('keydown', (e) => { if (e.key === 'Enter') connectShare(); });
    return box;
  };
  const form = h('div', { class: 'card', id: 'net-form' },
    h('h3', {}, 'A network folder'),
    h('p', {}, 'A shared folder on a NAS, on a router with a drive plugged in, or on another PC in this building.'),
    h('label', { for: 'net-path' }, 'Address'),
    field('net-path', 'path', { placeholder: '\\\\NAS\\Backups' }),
    h('p', { class: 'muted' }, 'Two backslashes, the name of the NAS or PC (or its number, like 192.168.1.20), a ' +
      'backslash, then the shared folder. Add more to use a folder inside it, like \\\\NAS\\Backups\\Jane.'));
  if (!net.askLogin) {
    add(form, link('It needs a user name and password', () => { net.askLogin = true; renderShell(); }, { id: 'net-login' }));
  } else {
    const remember = h('input', { type: 'checkbox', id: 'net-remember' });
    remember.checked = net.remember;
    remember.addEventListener('change', () => { net.remember = remember.checked; });
    add(form,
      h('label', { for: 'net-user' }, 'User name on the NAS or PC'), field('net-user', 'user', {}),
      h('label', { for: 'net-pw' }, 'Password'), field('net-pw', 'pw', { type: 'password' }),
      h('label', { class: 'tick-row', for: 'net-remember' }, remember,
        'Remember this login on this PC (kept by Windows, so backups can log in on their own)'));
  }
  if (net.msg) add(form, h('div', { class: net.msg.ok ? 'muted' : 'note red', id: 'net-msg' }, net.msg.text));
  return add(form, h('div', { class: 'row' },
    mainButton(net.busy ? 'Connecting...' : 'Connect', connectShare, { id: 'net-connect', disabled: net.busy }),
    link('Cancel', closeNetForm, { id: 'net-cancel' })));
}

function destRightPanel() {
  if (S.net) return netForm();
  const dest = settings().dest;
  if (!dest || (S.destPick && !sameText(S.destPick.root, dest.root))) return newPlacePanel();
  return currentPlacePanel();
}

function destStatusNote() {
  const dest = settings().dest;
  if (!dest) return null;
  const state = S.ov.dest || {};
  return state.present
    ? note('green', 'Backups go to ', h('b', {}, data(dest.label)), ' (' + size(state.free) + ' free).')
    : note('amber', 'Backups go to ', h('b', {}, data(dest.label)), '. It is not plugged in right now.');
}

function screenDest() {
  if (!S.drives || !S.clouds) loadPlaces();
  return h('section', { class: 'screen setup' },
    h('h1', {}, 'Where to keep the backup'),
    h('p', { class: 'lead' }, 'Use a drive that is not inside this PC, so a broken PC does not take the backup with it.'),
    destStatusNote(),
    h('div', { class: 'two-col' }, destChoicesColumn(), h('div', { class: 'col side' }, destRightPanel())),
    h('div', { class: 'card' }, h('h3', {}, 'How the backup is kept'), h('ul', {},
      h('li', {}, 'Your files are copied into the backup folder exactly as they are, in the same folders. Open it on ' +
        'any computer and they are just there.'),
      h('li', {}, 'Each backup only copies files that are new or changed since the last one.'),
      h('li', {}, 'When you change or delete a file on this PC, the copy that was in the backup is moved into the ',
        h('b', {}, 'Older copies'), ' folder inside it, by date. So a mistake, or a virus that scrambles your files, ' +
        'never wipes out the good copy.'),
      h('li', {}, 'If the drive gets full, the oldest older copies are removed first. Your current files are never ' +
        'removed.'))),
    wizardFoot(2));
}

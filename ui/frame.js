// The frame every screen shares: reading the overview, saving the settings, switching screens,
// and drawing the header's chip and action, the menu and the current screen.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { add, byId, h } from './elements.js';
import { mailBtn } from './email.js';
import { SECOND } from './format.js';
import { icon } from './icons.js';
import { backUpNow, runStrip } from './job_display.js';
import { jobWord, pct, progress } from './job_figures.js';
import { setPageActions } from './page_actions.js';
import { phoneNavBadge } from './phone_list.js';
import { destMissing, gone, placeKey, placeLastOk } from './places.js';
import { followNewJob, phoneWatch, placeChanged, placeReachChanged, pollJob, updateRunning } from './polling.js';
import { scanOutOfDate } from './scan_panel.js';
import { PLAN_FIELDS } from './schedule_rules.js';
import { S, jobRunning, settings } from './state.js';
import { renderTermsGate } from './terms.js';
import { updateBanner } from './updates.js';
import { mainButton, spinner } from './widgets.js';
import { stepper } from './wizard.js';

export function refresh() {
  return invoke('overview').then((ov) => { takeOverview(ov); render(); }, (e) => toast(errorText(e)));
}

// Stores a new overview. When the backup's place has changed, or has gone or come back, what was
// read from it before is forgotten and read again; tells whether it was.
export function takeOverview(ov) {
  const before = S.ov;
  S.ov = ov;
  if (!before) return false;
  if (placeKey(before) !== placeKey(ov)) placeChanged();
  else if (destMissing(before) !== destMissing(ov)) placeReachChanged();
  else return false;
  return true;
}

// Gives whether the settings were stored.
function saveSettings() {
  return invoke('save_settings', { settings: S.ov.settings }).then(() => true, (e) => { toast(errorText(e)); return false; });
}

export function go(screen) {
  S.screen = screen;
  phoneWatch();
  if (!['files', 'dest', 'schedule'].includes(screen)) S.setup = 0;
  if (screen === 'restore' && S.browseErr) S.path = null;  // try the backup again
  if (screen === 'dest') S.placesOld = true;  // the drives' free space changes with every backup and copy
  renderShell();
}

export function render() {
  const ov = S.ov;
  byId('ver').textContent = 'v' + ov.version;
  const pc = ov.pc || {};
  const pcline = byId('pcline');
  pcline.textContent = [pc.windows, pc.cpu, pc.ram].filter(Boolean).join(' \u00b7 ');
  pcline.title = pcline.textContent;  // whole on hover when a narrow window cuts it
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

export function renderChip() {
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
  } else if (placeLastOk() && placeLastOk().files_not_saved > 0) {
    look = 'missing';
    label = 'Some files not saved';
  } else if (placeLastOk()) {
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

// Screen id to the function that draws it; the page's entry fills it in.
const SCREENS = {};
export function setScreens(screens) { Object.assign(SCREENS, screens); }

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

// `reveal`: the id of what a click opened, brought into view once drawn. In a narrow window a
// panel may open below the fold of the main area, which scrolls on its own.
export function renderShell(reveal) {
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
    const opened = reveal && byId(reveal);
    if (opened) opened.scrollIntoView({ block: 'nearest' });
  });
}

// A change to the backup plan: saved at once, and the screen redrawn from the page's own copy. What
// the scan of this computer said of the plan before is out of date once the change is stored.
export function planChanged() {
  saveSettings().then((stored) => { if (stored) scanOutOfDate(); });
  renderShell();
}
export function setPlan(field, value) {
  const st = settings();
  // The program keeps the plan's time when it saves; the preview needs it before that.
  if (PLAN_FIELDS.includes(field) && JSON.stringify(st[field]) !== JSON.stringify(value)) st.plan_since = Math.floor(Date.now() / SECOND);
  st[field] = value;
  planChanged();
}

// What the screens and panels below call back: filled in as the page starts, before anything draws.
setPageActions({
  go, refresh, render, renderShell, renderChip, takeOverview, planChanged, setPlan,
  followNewJob, pollJob, updateRunning, phoneWatch,
});

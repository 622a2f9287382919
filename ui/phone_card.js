// One phone's card on the Phones screen: its state, the connection steps, its details, the button
// that copies its new photos (followed to its end), the result of that copy, and its switch.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { add, data, h, pathText, sysText } from './elements.js';
import { mailBtn } from './email.js';
import { num, photosAndVideos, size } from './format.js';
import { icon } from './icons.js';
import { dismissLink, runningCard } from './job_display.js';
import { followNewJob, renderShell } from './page_actions.js';
import { PH, ipadWords, jobPhone, loadPhones } from './phone_list.js';
import { checksBox, phoneChecks, phoneFix, stepList, stepToDo, toggleOpen } from './phone_checks.js';
import { phoneDetails, phonePlace } from './phone_details.js';
import { failedCopySteps, isIphone } from './phone_help.js';
import { openFolder, placeNames } from './places.js';
import { S, jobRunning, settings } from './state.js';
import { button, link, mainButton, note } from './widgets.js';

export const JUST_READY_MS = 120000;

export const PHONE_STATE = {
  ready: { look: 'ok', badge: 'Ready', line: 'Plugged in and sharing its photos with this PC.' },
  needs_ok: { look: 'warn', badge: 'Waiting for your OK', line: 'Plugged in, but the phone has not allowed this PC to see its photos yet.' },
  not_sharing: { look: 'warn', badge: 'Only charging', line: 'Plugged in, but the phone is only charging. It is not sharing its photos yet.' },
  away: { look: 'plain', badge: 'Not plugged in', line: 'Plug it in to copy its new photos and videos.' },
};

export function phoneState(phone) { return PHONE_STATE[phone.state] || PHONE_STATE.away; }
export function isAway(phone) { return !Object.prototype.hasOwnProperty.call(PHONE_STATE, phone.state) || phone.state === 'away'; }

function redraw() { if (S.screen === 'phones' && !S.gate) renderShell(); }

// The job is this phone's own: the user started it here, or the job names the phone's key.
function ownJob(phone) {
  const owner = jobPhone();
  return !!owner && owner.key === phone.key;
}

export function justReady(phone, now) {
  const at = PH.justReady[phone.key];
  return phone.state === 'ready' && at != null && now - at < JUST_READY_MS;
}

function cardHead(phone, state) {
  const info = phone.info || {};
  const facts = [info.model && info.model !== phone.name ? data(info.model) : null, info.os ? data(info.os) : null,
    info.connector ? [data(info.connector), ' plug'] : null].filter(Boolean);
  return h('div', { class: 'phonehead' }, h('span', { class: 'phoneicon ' + state.look }, icon('phone')),
    h('div', { class: 'grow' }, h('h2', {}, data(phone.name)),
      facts.length ? h('div', { class: 'small' }, facts.flatMap((f, i) => (i ? [' \u00b7 ', f] : [f]))) : null,
      h('div', { class: 'stateline' }, state.line)),
    h('span', { class: 'badge state ' + state.look }, state.badge));
}

function mainAction(phone) {
  const ready = phone.state === 'ready';
  const hasDest = !!settings().dest;
  const running = jobRunning();
  let line;
  if (!hasDest) line = 'First pick where the backup is kept (Where it is kept, in the menu).';
  else if (!ready) line = 'Do the step above first. The button wakes up when the phone allows this PC.';
  else if (running) line = 'Another backup is running. This button wakes up when it is done.';
  else line = ['Copies the photos and videos on this phone into ', phonePlace(phone), '. Only new ones are copied, and nothing on the phone ' +
    'is changed. You can pause it.'];
  // The button goes quiet at once, so a second click cannot ask for a second copy.
  return h('div', { class: 'phoneaction' }, mainButton('Back up this phone now', (e) => { e.currentTarget.disabled = true; backUpPhone(phone); },
    { class: 'main big', disabled: !(ready && hasDest && !running) }), h('p', { class: 'small' }, line));
}

export async function backUpPhone(phone) {
  const mine = { key: phone.key, started: null };
  S.phoneJob = mine;
  delete PH.justReady[phone.key];
  try {
    await invoke('start_phone_backup', { key: phone.key });
  } catch (e) {
    if (S.phoneJob === mine) S.phoneJob = null;
    toast(errorText(e));
    return;
  }
  await followNewJob();
  // The job read right after the start is the one this click started.
  const j = S.job && S.job.job;
  if (S.phoneJob === mine) {
    if (j && j.kind === 'phone') mine.started = j.started;
    else S.phoneJob = null;
  }
}

export function phoneResultNote(phone) {
  const j = S.job.job;
  if (j.error) {
    const known = placeNames().concat([phone.name]);
    const box = note('red result', h('p', {}, sysText(j.error, known)));
    if (/did not show any photos|Could not see the files/.test(j.error)) {
      add(box, h('h3', {}, 'What to try'), stepList(failedCopySteps(isIphone(phone))), h('p', {}, 'Still not working? ', mailBtn(), '.'));
    }
    return add(box, dismissLink());
  }
  const r = j.result || {};
  const run = r.phone || {};
  const files = run.files || 0, kept = run.kept || 0;
  const folder = run.folder || r.folder || '';
  return note('green result', h('p', {}, h('b', {}, 'Done. ', data(phone.name), ' is backed up.')),
    h('p', {}, files === 0 ? 'Nothing new since the last copy.'
      : photosAndVideos(files) + ' copied this time (' + size(run.bytes) + ').' + (kept > 0 ? ' ' + num(kept) + (kept === 1 ? ' was' : ' were') + ' already there from before.' : '')),
    h('p', {}, allItsPhotos(files + kept)),
    h('p', {}, h('b', {}, pathText(folder))),
    h('div', { class: 'row' }, folder ? button('Open the phone\'s folder', () => openFolder(folder), { class: 'small' }) : null, dismissLink()));
}

// "All 2 of its photos" is not how a person counts two or one.
function allItsPhotos(n) {
  if (n === 1) return 'Its one photo or video is in this folder:';
  if (n === 2) return 'Both of its photos and videos are in this folder:';
  return 'All ' + num(n) + ' of its photos and videos are in this folder:';
}

function switchRow(phone) {
  const id = 'phone-on-' + phone.key;
  const box = h('input', { type: 'checkbox', id, role: 'switch' });
  box.checked = !!phone.on;
  // The phone's name is data: it goes in as it is, past the word swaps of h.
  box.setAttribute('aria-label', 'Copy new photos from ' + phone.name + ' by itself when it is plugged in');
  box.addEventListener('change', async () => {
    try {
      await invoke('set_phone', { key: phone.key, on: !phone.on });
      phone.on = !phone.on;  // shown at once; the read below confirms it
    } catch (e) {
      toast(errorText(e));
    }
    await loadPhones();
    redraw();
  });
  return h('label', { class: 'switch-row', for: id }, box, h('span', {},
    h('span', { class: 'switch-label' }, 'Also copy new photos by itself when it is plugged in'),
    h('span', { class: 'choice-sub' }, phone.on
      ? 'On. When this phone is plugged in, its new photos and videos are copied by themselves (at most once every 12 hours), ' +
        'and with every PC backup.'
      : 'Off. Photos are only copied when you click Back up this phone now.')));
}

export function phoneCard(phone) {
  const state = phoneState(phone);
  const away = isAway(phone);
  const checks = phoneChecks(phone);
  const toDo = away ? null : stepToDo(checks);
  const detailsId = 'details|' + phone.key;
  const right = toDo
    ? [phoneFix(phone, toDo, redraw),
      link(PH.open.has(detailsId) ? 'Hide the phone\'s details' : 'Show the phone\'s details', () => toggleOpen(detailsId, redraw)),
      PH.open.has(detailsId) ? phoneDetails(phone, redraw) : null]
    : [h('h3', {}, 'Details'), phoneDetails(phone, redraw)];
  const left = away ? [] : [h('h3', {}, 'Connection'), checksBox(phone, checks, redraw)];
  const own = ownJob(phone);
  const card = h('section', { class: 'card phone', 'data-key': phone.key }, cardHead(phone, state),
    h('div', { class: 'phonecols' }, h('div', { class: 'phonecol' }, left), h('div', { class: 'phonecol' }, right)));
  if (!own && justReady(phone, Date.now())) {
    add(card, note('green thanks', 'Thanks. ', data(phone.name), ' now shares its photos with this PC. Click Back up this phone now to copy them.'));
  }
  if (own && jobRunning()) add(card, runningCard());
  else if (!away) add(card, mainAction(phone));
  if (own && !jobRunning() && (S.job.job.result || S.job.job.error)) add(card, phoneResultNote(phone));
  if (phone.state !== 'not_sharing') add(card, switchRow(phone));
  return ipadWords(card, phone);
}

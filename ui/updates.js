// Updates as the page shows them: the banner over every screen while an update is on its way, and
// on Settings the update line and the button that checks at once.
import { errorText, invoke } from './bridge.js';
import { BUILD } from './build_values.js';
import { toast } from './dialogs.js';
import { h } from './elements.js';
import { SECOND, timeOf, when } from './format.js';
import { icon } from './icons.js';
import { refresh, renderShell } from './page_actions.js';
import { S } from './state.js';
import { atWork, doWork, note, workButton } from './widgets.js';

const BUSY_UPDATE_STATES = ['checking', 'downloading', 'waiting', 'installing'];

export function updateBanner() {
  const u = S.ov.update || {};
  if (!['downloading', 'waiting', 'installing'].includes(u.state)) return null;
  const text = u.state === 'waiting'
    ? 'An update (version ' + u.version + ') is ready. It installs as soon as the current backup or restore finishes.'
    : 'Updating Quorvale Backup to version ' + u.version + '. It closes and opens again on its own in a moment.';
  return note('green', icon('up'), ' ', text);
}

// The program's error names the step that failed ("Could not check for updates", "Could not
// download version 0.2.0") and then the network library's own words, which mean nothing to a user:
// those are told plainly when they say the site was not reached, and otherwise left to the hover.
const UNREACHABLE = /resolve|connect|timed? ?out|network|unreachable|proxy|SSL|TLS|certificate/i;

function updateProblem(message) {
  const text = String(message || '').trim();
  const cut = text.indexOf(': ');
  const step = (cut > 0 ? text.slice(0, cut) : text).replace(/\.$/, '') || 'Could not check for updates';
  const detail = cut > 0 ? text.slice(cut + 2) : '';
  return step + (UNREACHABLE.test(detail) ? ': no connection to ' + BUILD.siteHost : '') + '. It tries again later.';
}

function updateLine(u) {
  switch (u.state) {
    case '': case undefined: return 'Checks ' + BUILD.siteHost + ' a few times a day';
    case 'checking': return 'Checking now...';
    case 'current': return 'Up to date' + (u.checked_at ? ' (checked ' + when(u.checked_at).replace(/^(Today|Yesterday)/, (w) => w.toLowerCase()) + ')' : '');
    case 'downloading': return 'Downloading version ' + u.version + '...';
    case 'waiting': return 'Version ' + u.version + ' installs when the current backup finishes';
    case 'installing': return 'Installing version ' + u.version + '...';
    case 'unavailable': return 'This copy of Quorvale Backup cannot install updates. New versions are at ' + BUILD.siteHost + '.';
    default: return updateProblem(u.message);
  }
}

const CHECK = 'update-check';
// Each click's answer is counted, and drawn first with a flash, so even an answer the same as the
// last one shows.
let answers = 0;
let answerToShow = false;

// The Updates row of Settings; the program's own text stays on hover. While a click's check runs
// it says so, whatever the last answer was.
export function updateRow(u) {
  const checking = atWork(CHECK);
  const hover = !checking && ['error', 'unavailable'].includes(u.state) ? u.message || null : null;
  const fresh = answerToShow && !checking;
  if (fresh) answerToShow = false;
  return h('span', { id: 'update-line', title: hover, class: fresh ? 'flash' : null, 'aria-live': 'polite',
    'data-answer': answers || null },
    checking ? 'Checking now...' : updateLine(u));
}

// While the program's own check asks the site (the automatic one), Settings reads it again every
// few seconds, so its answer shows soon after it comes rather than at the next overview. A download
// or an install has the banner, and the overview's pace.
const FOLLOW_MS = 2 * SECOND;
let following = false;
export function followProgramCheck(u) {
  if (following || atWork(CHECK) || u.state !== 'checking') return;
  following = true;
  setTimeout(() => {
    following = false;
    if (S.screen === 'settings' && !S.gate) refresh();
  }, FOLLOW_MS);
}

function redrawSettings() {
  if (S.screen === 'settings' && !S.gate) renderShell();
}

// One click of "Check for updates now": at work at once, then its answer.
function checkNow() {
  const before = (S.ov.update || {}).checked_at || 0;
  S.updateChecked = null;  // the time a click before this one gave is no answer to this one
  return doWork(CHECK, redrawSettings, async () => {
    try { S.ov.update = await invoke('check_updates_now'); } catch (err) { toast(errorText(err)); }
    const u = S.ov.update || {};
    // "current" is only ever the answer of a check just made, even one within the same second.
    const made = u.checked_at > before || (u.state === 'current' && u.checked_at > 0);
    S.updateChecked = made ? u.checked_at : null;
    answers++;
    answerToShow = true;
  });
}

// "Check for updates now", and under it the time of the check a click made. A check that could not
// be made (a copy that cannot check, a site that did not answer) leaves the time of the last one
// as it was: it gets no time of its own.
export function checkNowButton(u) {
  const checking = atWork(CHECK);
  const check = workButton(checking, 'Check for updates now', 'Checking...', checkNow,
    { class: 'main', id: 'checknow', disabled: !checking && BUSY_UPDATE_STATES.includes(u.state) });
  return h('div', { class: 'row' }, check, S.updateChecked
    ? h('span', { class: 'small flash', id: 'checked-now', role: 'status' },
      'Checked at ' + timeOf(new Date(S.updateChecked * SECOND)) + '.')
    : null);
}

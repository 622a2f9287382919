// Updates as the page shows them: the banner over every screen while an update is on its way, and
// on Settings the update line and the button that checks at once.
import { errorText, invoke } from './bridge.js';
import { BUILD } from './build_values.js';
import { toast } from './dialogs.js';
import { h } from './elements.js';
import { SECOND, timeOf, when } from './format.js';
import { icon } from './icons.js';
import { renderShell } from './page_actions.js';
import { S } from './state.js';
import { mainButton, note } from './widgets.js';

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

// The Updates row of Settings; the program's own text stays on hover.
export function updateRow(u) {
  const hover = ['error', 'unavailable'].includes(u.state) ? u.message || null : null;
  return h('span', { id: 'update-line', title: hover }, updateLine(u));
}

// "Check for updates now", and under it the time of the check a click made. A check that could not
// be made (a copy that cannot check, a site that did not answer) leaves the time of the last one
// as it was: it gets no time of its own.
export function checkNowButton(u) {
  const check = mainButton('Check for updates now', async (e) => {
    e.currentTarget.disabled = true;
    e.currentTarget.textContent = 'Checking...';
    const before = (S.ov.update || {}).checked_at || 0;
    try { S.ov.update = await invoke('check_updates_now'); } catch (err) { toast(errorText(err)); }
    const checkedAt = (S.ov.update || {}).checked_at || 0;
    S.updateChecked = checkedAt > before ? checkedAt : null;
    renderShell();
  }, { disabled: BUSY_UPDATE_STATES.includes(u.state), id: 'checknow' });
  return h('div', { class: 'row' }, check, S.updateChecked
    ? h('span', { class: 'small flash', id: 'checked-now', role: 'status' },
      'Checked at ' + timeOf(new Date(S.updateChecked * SECOND)) + '.')
    : null);
}

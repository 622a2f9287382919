// Settings: the version, the update state, the terms of use and help.
import { invoke } from './bridge.js';
import { data, h } from './elements.js';
import { mailBtn } from './email.js';
import { size } from './format.js';
import { macDriveName } from './mac_words.js';
import { renderShell } from './page_actions.js';
import { S, isMac } from './state.js';
import { showTerms } from './terms.js';
import { checkNowButton, followProgramCheck, updateRow } from './updates.js';
import { link } from './widgets.js';

let drivesLoading = false;

function loadDrives() {
  if (drivesLoading) return;
  drivesLoading = true;
  invoke('drives').then((list) => { S.drives = list; }, () => { S.drives = S.drives || []; })
    .finally(() => { drivesLoading = false; if (S.screen === 'settings' && !S.gate) renderShell(); });
}

export function screenSettings() {
  if (S.drives == null) loadDrives();
  const ov = S.ov;
  const u = ov.update || {};
  followProgramCheck(u);
  const pc = ov.pc || {};
  const rows = [
    ['Version', ov.version + ' (test version)'],
    ['Updates', updateRow(u)],
    ['Terms of Use', ['Version ' + ov.terms_version + ' (agreed). ', link('Read them', showTerms)]],
    ['System', data(pc.windows)],
    [isMac() ? data(macDriveName()) : 'Drive C:', size(ov.c_free) + ' free of ' + size(ov.c_total)],
    ['Help', mailBtn()],
  ];
  return h('section', { class: 'screen' }, h('h1', {}, 'Settings'),
    h('section', { class: 'card' }, h('h2', {}, 'About'),
      h('dl', { class: 'about' }, rows.map(([k, v]) => [h('dt', {}, k), h('dd', { 'data-row': typeof k === 'string' ? k : 'drive' }, v)]))),
    // A copy that cannot install updates has none to install on their own.
    u.state === 'unavailable' ? null
      : h('p', {}, 'Updates install on their own (they are required). A backup that is running always finishes first.'),
    checkNowButton(u));
}

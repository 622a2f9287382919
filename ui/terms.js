// The terms of use: the gate that covers the page until the user agrees, and the window to read
// them.
import { errorText, invoke } from './bridge.js';
import { BUILD } from './build_values.js';
import { openDialog, toast } from './dialogs.js';
import { byId, data, h } from './elements.js';
import { longDate } from './format.js';
import { refresh } from './page_actions.js';
import { S } from './state.js';
import { button, mainButton, note, spinner } from './widgets.js';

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

export async function showTerms() {
  let held;
  try { held = await loadTerms(); } catch (e) { toast(errorText(e)); return; }
  const close = mainButton('Close');
  openDialog('dialog wide', close, h('h2', {}, held.terms.title), termsText(held.terms),
    h('div', { class: 'row' }, h('span', { class: 'grow small' }, 'Also at ', data(BUILD.termsPage)), close));
}

export function renderTermsGate() {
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

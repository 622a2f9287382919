// Phones: the live list, read on its own cadence (polling.js), shared by the menu badge, Home and
// the Phones screen. A program without phone support refuses the call, which counts as no phones.
import { invoke } from './bridge.js';
import { DATA_NODES, h, pathText } from './elements.js';
import { monthRange, num, when } from './format.js';
import { renderShell } from './page_actions.js';
import { S, jobRunning } from './state.js';

// The phone list, shared by the menu badge, Home and Phones.
export const PH = { list: null, looking: false, timer: null, prev: {}, justReady: {}, lookAsked: new Set(), lookBusy: new Set(),
  // The Phones screen's own: unfolded parts ("checks|key", "tips|key", "details|key", "help"), the detail tab
  // chosen per phone, and the help tab chosen.
  open: new Set(), tab: {}, help: null };

// `draw` false leaves drawing the new list to the caller.
export async function loadPhones({ draw = true } = {}) {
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
  if (draw && changed && !S.gate && S.ov) {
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

export function phoneNavBadge() {
  const needs = (PH.list || []).some((p) => p.state === 'needs_ok' || p.state === 'not_sharing' ||
    (p.state === 'ready' && !p.last_ok));
  return needs ? h('span', { class: 'badge amber', title: 'A phone needs a step from you' }, '!') : h('span', { class: 'badge' });
}

export function phoneFacts(phone) {
  if (!phone.last_ok) return [];
  const last = phone.last || {};
  const facts = [['Photos and videos', num(last.media || 0)], ['Last copied', when(phone.last_ok)]];
  if (last.oldest) facts.push(['Taken', monthRange(last.oldest, last.newest)]);
  if (phone.folder) facts.push(['Saved in', pathText(phone.folder)]);
  return facts;
}

function isIpad(phone) {
  return !!phone && /ipad/i.test(String(phone.name || '') + ' ' + String((phone.info && phone.info.model) || ''));
}

export function ipadWords(el, phone) {
  if (!isIpad(phone)) return el;
  const swap = (t) => t.replace(/iPhone/g, 'iPad');
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if (!DATA_NODES.has(n)) n.nodeValue = swap(n.nodeValue);
  for (const e of [el, ...el.querySelectorAll('*')]) {
    for (const a of ['title', 'aria-label']) if (e.hasAttribute(a)) e.setAttribute(a, swap(e.getAttribute(a)));
  }
  return el;
}

// The key of the phone whose copy the user started, while the job shown is that copy. It is
// forgotten once the job is cleared or another job (the scheduler's, say) has taken its place.
export function phoneJobKey() {
  const mine = S.phoneJob;
  if (!mine) return null;
  const j = S.job && S.job.job;
  if (mine.started == null) return mine.key;  // just started: the job is not read yet
  const other = !j || j.kind !== 'phone' || j.started !== mine.started || (!!j.phone_key && j.phone_key !== mine.key);
  if (other) S.phoneJob = null;
  return other ? null : mine.key;
}

// The phone of the phone job shown: the one the user just started, else the one the job names by
// its key. Never by name: two phones can have the same one (every iPhone is "iPhone" at first).
export function jobPhone() {
  const j = S.job && S.job.job;
  if (!j || j.kind !== 'phone') return null;
  const key = phoneJobKey() || j.phone_key;
  return key ? (PH.list || []).find((p) => p.key === key) || null : null;
}

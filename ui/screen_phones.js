// Phones: every phone plugged in by USB, live, one card each, and the help fold with the steps for
// iPhones and Android phones and the common questions.
import { h } from './elements.js';
import { mailBtn } from './email.js';
import { icon } from './icons.js';
import { go, phoneWatch, renderShell } from './page_actions.js';
import { JUST_READY_MS, isAway, justReady, phoneCard } from './phone_card.js';
import { stepList, toggleOpen } from './phone_checks.js';
import { tabBar } from './phone_details.js';
import { BRANDS, PHONE_FAQ, isIphone } from './phone_help.js';
import { PH, loadPhones } from './phone_list.js';
import { S } from './state.js';
import { spinner, watchingLine } from './widgets.js';

function redraw() { if (S.screen === 'phones' && !S.gate) renderShell(); }

let thanksTimer = null;

// The thanks note of a phone that just became ready goes when its time is up.
function armThanksEnd(list) {
  clearTimeout(thanksTimer);
  const now = Date.now();
  const ends = list.filter((p) => justReady(p, now)).map((p) => PH.justReady[p.key] + JUST_READY_MS - now);
  if (ends.length) thanksTimer = setTimeout(redraw, Math.max(0, Math.min(...ends)) + 1);
}

export function screenPhones() {
  if (!PH.list && !PH.looking) loadPhones();
  phoneWatch();
  const screen = h('section', { class: 'screen phones' }, h('h1', {}, 'Phones'),
    h('p', { class: 'lead' }, 'To back up the photos and videos on a phone or iPad, plug it into this PC with its charging cable. ' +
      'Android phones only charge at first: switch them to File transfer (this page shows how).'));
  if (!PH.list) {
    screen.append(h('section', { class: 'card', id: 'phones-looking' }, h('p', {}, spinner(), ' Looking for phones...')));
    return screen;
  }
  if (!PH.list.length) {
    screen.append(h('section', { class: 'card nophone', id: 'nophone' }, h('span', { class: 'phoneicon plain' }, icon('phone')),
      h('div', {}, h('h2', {}, 'No phone plugged in'),
        h('p', {}, 'Plug the phone in with its charging cable. It shows up here by itself within a few seconds.'),
        watchingLine('Watching'))));
  }
  screen.append(...PH.list.map(phoneCard), helpFold());
  armThanksEnd(PH.list);
  return screen;
}

// Opens the Phones screen scrolled to the card of the phone with the key.
export function showPhoneCard(key) {
  go('phones');
  // After the screen's own scroll is put back.
  queueMicrotask(() => {
    const card = [...document.querySelectorAll('.card.phone')].find((c) => c.dataset.key === key);
    if (card) card.scrollIntoView({ block: 'start' });
  });
}

function connectSteps(row) {
  return [stepList([['Plug it in', 'Connect the phone to this PC with its charging cable.']].concat(row.share || row.allow)),
    row.tips.length ? h('ul', { class: 'tips' }, row.tips.map((t) => h('li', {}, t))) : null];
}

function faq() {
  return h('dl', { class: 'faq' }, PHONE_FAQ.map(([q, a]) => [h('dt', {}, h('b', {}, q)), h('dd', {}, a)]));
}

function helpFold() {
  const open = PH.open.has('help');
  const iphoneTab = ['iphone', 'Connect an iPhone or iPad', () => connectSteps(BRANDS.apple)];
  const androidTab = ['android', 'Connect an Android phone', () => connectSteps(BRANDS.android)];
  const plugged = PH.list.find((p) => !isAway(p));
  const tabs = plugged && !isIphone(plugged) && !PH.help ? [androidTab, iphoneTab] : [iphoneTab, androidTab];
  tabs.push(['faq', 'Questions', faq]);
  return h('section', { class: 'card fold', id: 'phonehelp' },
    h('button', { type: 'button', class: 'foldhead', 'aria-expanded': String(open), onclick: () => toggleOpen('help', redraw) },
      h('span', { class: 'grow' }, 'Help with phones')),
    open ? [tabBar(tabs, PH.help, (id) => { PH.help = id; redraw(); }), h('p', {}, 'Still stuck? ', mailBtn(), '.')] : null);
}

// A phone's connection steps: what is done, what the user still has to do on the phone (one thing at
// a time), and the box that tells the first thing to do now.
import { add, data, h } from './elements.js';
import { photosAndVideos, size } from './format.js';
import { icon } from './icons.js';
import { PH } from './phone_list.js';
import { MAC_NUDGE, MAC_TIPS, brandOf, isIphone, noPhotosSteps } from './phone_help.js';
import { jobRunning } from './state.js';
import { link, spinner, watchingLine } from './widgets.js';

const AFTER_ABOVE = 'After the step above.';

function check(state, head, detail, help) { return { state, head, detail, help: help || null }; }

// The steps, each "ok", "bad", "wait" or "busy"; a "bad" step may carry the help to show for it.
export function phoneChecks(phone) {
  const info = phone.info || {};
  const iphone = isIphone(phone);
  const what = iphone ? 'iPhone' : 'phone';
  const ready = phone.state === 'ready';
  const brand = brandOf(phone);
  const checks = [check('ok', 'Plugged in by USB', ['This Mac sees the ' + what, info.model ? [' (', data(info.model), ')'] : null, '.'])];
  if (iphone) {
    checks.push(ready ? check('ok', 'The iPhone trusts this PC', 'You tapped Trust on the iPhone.')
      : check('bad', 'The iPhone has not allowed this PC yet', 'Do this on the iPhone:', { steps: brand.allow, tips: brand.tips }));
  } else {
    const tips = MAC_TIPS.concat(brand.tips);
    checks.push(phone.state === 'not_sharing'
      ? check('bad', 'Switch it from Charging to File transfer', 'Android phones only charge when plugged in, until you switch ' +
        'them. Do this on the phone (' + brand.name + '):', { steps: brand.share.concat([MAC_NUDGE]), tips })
      : check('ok', 'Switched to File transfer', 'Not just charging: the phone shares its files with this PC.'));
    if (phone.state === 'needs_ok') {
      checks.push(check('bad', 'The phone allows this PC', 'The phone is waiting for your OK:', { steps: brand.allow.concat([MAC_NUDGE]), tips }));
    } else if (ready) {
      checks.push(check('ok', 'The phone allows this PC', 'You allowed it on the phone.'));
    } else {
      checks.push(check('wait', 'The phone allows this PC', AFTER_ABOVE));
    }
  }
  checks.push(photosCheck(phone, what, iphone));
  return checks;
}

function photosCheck(phone, what, iphone) {
  const head = 'Photos visible to this PC';
  const look = (phone.info || {}).look;
  if (phone.state !== 'ready') return check('wait', head, 'After the steps above.');
  if (PH.lookBusy.has(phone.key) || (!look && !jobRunning())) return check('busy', head, 'Looking at the ' + what + '... (nothing is copied)');
  if (!look) return check('wait', head, 'Shows when the copy is done.');
  const count = look.media || look.files;
  if (count) return check('ok', head, photosAndVideos(count) + ' (' + size(look.bytes) + ') on the ' + what + '.');
  return check('bad', head, 'The ' + what + ' shows this PC no photos.', { steps: noPhotosSteps(iphone), tips: [] });
}

// The first "bad" step that has help: the one thing to do now.
export function stepToDo(checks) { return checks.find((c) => c.state === 'bad' && c.help) || null; }

// Every "bad" step after the first waits for it.
function oneAtATime(checks) {
  let seenBad = false;
  return checks.map((c) => {
    if (c.state !== 'bad') return c;
    if (seenBad) return check('wait', c.head, AFTER_ABOVE);
    seenBad = true;
    return c;
  });
}

export function toggleOpen(id, redraw) {
  if (PH.open.has(id)) PH.open.delete(id);
  else PH.open.add(id);
  redraw();
}

const MARKS = { ok: () => icon('check'), bad: () => icon('warn'), busy: () => spinner() };

export function checksBox(phone, checks, redraw) {
  const id = 'checks|' + phone.key;
  const allOk = checks.every((c) => c.state === 'ok');
  if (allOk && !PH.open.has(id)) {
    return h('div', { class: 'checks done' }, h('p', {}, icon('check'), ' ', h('b', {}, 'Connected: all ' + checks.length + ' steps done')),
      h('p', { class: 'small' }, checks[checks.length - 1].detail), link('Show the steps', () => toggleOpen(id, redraw)));
  }
  const toDo = stepToDo(checks);
  const list = h('ol', { class: 'checks' }, oneAtATime(checks).map((c, i) => h('li', { class: 'check ' + c.state },
    h('span', { class: 'checkmark ' + c.state }, MARKS[c.state] ? MARKS[c.state]() : String(i + 1)),
    h('div', {}, h('b', {}, c.head), h('div', { class: 'small' }, c === toDo ? 'See "Do this now".' : c.detail)))));
  return h('div', {}, list, allOk ? link('Hide the steps', () => toggleOpen(id, redraw)) : null);
}

export function stepList(steps) {
  return h('ol', { class: 'steps' }, steps.map(([head, text]) => h('li', {}, h('b', {}, head), text ? h('div', {}, text) : null)));
}

// "Do this now": the first thing to do on the phone, its steps, and its tips on demand.
export function phoneFix(phone, step, redraw) {
  const id = 'tips|' + phone.key;
  const open = PH.open.has(id);
  const box = h('div', { class: 'fix', id: 'fix-' + phone.key },
    h('div', { class: 'fixlabel' }, 'Do this now'), h('h3', {}, step.head), h('p', {}, step.detail), stepList(step.help.steps),
    watchingLine('Watching. This page changes by itself as soon as it is done.'));
  if (step.help.tips.length) {
    add(box, link(open ? 'Hide the tips' : 'Still not working? Tips', () => toggleOpen(id, redraw)),
      open ? h('ul', { class: 'tips' }, step.help.tips.map((t) => h('li', {}, t))) : null);
  }
  return box;
}

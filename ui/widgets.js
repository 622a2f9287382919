// The shared widgets: buttons, notes, choices, text boxes, lists and the spinner.
import { h } from './elements.js';
import { icon } from './icons.js';

export function button(label, onclick, props) { return h('button', Object.assign({ type: 'button', onclick }, props || {}), label); }
export function mainButton(label, onclick, props) { return button(label, onclick, Object.assign({ class: 'main' }, props || {})); }
export function link(label, onclick, props) { return button(label, onclick, Object.assign({ class: 'link' }, props || {})); }
export function note(kind, ...children) { return h('div', { class: 'note ' + kind }, ...children); }
export function spinner() { return h('span', { class: 'spin', 'aria-hidden': 'true' }); }

// Work a click starts that takes more than a moment (an eject, an update check): from the click
// until its answer, its button says at once that it is at work, through every redraw of the
// screen, and a second click starts nothing. `redraw` draws what shows the button.
const working = new Set();
export function atWork(what) { return working.has(what); }
export async function doWork(what, redraw, work) {
  if (working.has(what)) return undefined;
  working.add(what);
  redraw();
  try {
    return await work();
  } finally {
    working.delete(what);
    redraw();
  }
}

// The button of such work: its label, or while it works a spinner and the busy words, disabled.
export function workButton(busy, label, busyLabel, onclick, props) {
  return button(busy ? [spinner(), ' ', busyLabel] : label, onclick,
    Object.assign({}, props || {}, busy ? { disabled: true, 'aria-busy': 'true' } : {}));
}

// A line that tells the page follows something by itself (a phone plugged in, an OK on the phone),
// for as long as the user takes. Its mark stands still: every step of a spinner repaints the window,
// and over hours of waiting that keeps a core busy where the window is drawn without a graphics card.
export function watchingLine(text) {
  return h('p', { class: 'small watching' }, h('span', { class: 'watchmark', 'aria-hidden': 'true' }), text);
}

// Inputs get their text through the property, so typed text never lands in an attribute.
export function textBox(props, value) { return h('input', Object.assign({}, props, { value: value || '' })); }

export function choiceButton(selected, iconName, label, sub, onPick, props) {
  return button([icon(iconName), h('span', { class: 'choice-text' }, h('span', { class: 'choice-label' }, label),
    sub ? h('span', { class: 'choice-sub' }, sub) : null)], onPick,
  Object.assign({ class: 'choice' + (selected ? ' on' : ''), role: 'radio', 'aria-checked': String(selected) },
    props || {}));
}

export function selectList(id, label, options, current, onChange) {
  const list = h('select', { id, 'aria-label': label },
    options.map(([value, text]) => h('option', { value: String(value) }, text)));
  list.value = String(current);
  list.addEventListener('change', () => onChange(Number(list.value)));
  return list;
}

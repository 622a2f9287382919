// When it runs: how often and at what time; every control saves at once.
import { toast } from './dialogs.js';
import { add, h } from './elements.js';
import { WEEKDAYS, fromYmd, hoursWord, minutesLabel, ordinal, shortDate, timeOf, ymd } from './format.js';
import { icon } from './icons.js';
import { setPlan } from './page_actions.js';
import { laterSlots, nextLabel, nextSlots } from './schedule_rules.js';
import { S, settings } from './state.js';
import { button, link, note, selectList, textBox } from './widgets.js';
import { wizardFoot } from './wizard.js';

const HOUR_STEPS = [1, 2, 3, 4, 6, 8, 12];
const WEEKDAY_NAMES = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const NTH = [[1, 'first'], [2, 'second'], [3, 'third'], [4, 'fourth'], [5, 'last']];

function midnightLine(st) {
  const hours = Math.min(Math.max(st.every_hours || 1, 1), 24);
  const shown = Math.min(4, Math.floor(24 / hours));
  const before = new Date();
  before.setHours(0, -1, 0, 0);  // 11:59 PM of the day before
  const slots = nextSlots(st, before, shown).map(timeOf);
  return 'Counted from midnight: ' + slots.join(', ') + (Math.ceil(24 / hours) > shown ? ', and so on.' : '.');
}

function toggleDay(day) {
  const days = settings().days;
  setPlan('days', days.includes(day) ? days.filter((d) => d !== day) : days.concat([day]).sort((a, b) => a - b));
}

function dayOfMonthOptions() {
  const options = [];
  for (let d = 1; d <= 31; d++) options.push([d, ordinal(d)]);
  options.push([0, 'last day']);
  return options;
}

function timeOptions(st) {
  const options = [];
  for (let m = 0; m < 24 * 60; m += 30) options.push([m, minutesLabel(m)]);
  if (st.at_min % 30 !== 0) options.push([st.at_min, minutesLabel(st.at_min)]);
  return options;
}

function addPickedDate(value) {
  const today = ymd(new Date());
  if (!value) return toast('Pick a date on the calendar first.');
  if (value < today) return toast('That date has already passed.');
  const dates = settings().dates;
  setPlan('dates', dates.includes(value) ? dates : dates.concat([value]).sort());
}

function datesPart(st) {
  const today = ymd(new Date());
  const thisYear = new Date().getFullYear();
  const picker = textBox({ id: 'date-pick', type: 'date', min: today, 'aria-label': 'Date' }, '');
  const part = h('div', { class: 'sched-part' }, h('div', { class: 'row' }, picker,
    button('Add date', () => addPickedDate(picker.value), { id: 'add-date' })));
  if (!st.dates.length) {
    return add(part, h('p', { class: 'muted' },
      'No dates yet. Pick a day on the calendar and click Add date. Add as many as you like.'));
  }
  add(part, h('div', { class: 'tags' }, st.dates.map((date) => {
    const day = fromYmd(date);
    return h('span', { class: 'tag date-tag' + (date < today ? ' passed' : '') },
      shortDate(day, day.getFullYear() !== thisYear) + (date < today ? ' (passed)' : ''),
      button('\u00d7', () => setPlan('dates', settings().dates.filter((d) => d !== date)),
        { class: 'tag-x', 'aria-label': 'Remove ' + date, title: 'Remove' }));
  })));
  if (st.dates.some((d) => d < today)) {
    add(part, link('Clear the dates that passed', () => setPlan('dates', settings().dates.filter((d) => d >= today)),
      { id: 'clear-passed' }));
  }
  return part;
}

function monthlyPart(st) {
  const part = h('div', { class: 'sched-part' }, h('div', { class: 'seg' },
    [['day', 'On a date'], ['nth', 'On a weekday']].map(([mode, text]) => button(text, () => setPlan('month_mode', mode),
      { class: 'seg-btn' + (st.month_mode === mode ? ' on' : ''), 'aria-pressed': String(st.month_mode === mode) }))));
  if (st.month_mode === 'nth') {
    return add(part, h('div', { class: 'row' }, 'On the',
      selectList('month-nth', 'Which one', NTH, Math.min(Math.max(st.month_nth, 1), 5), (v) => setPlan('month_nth', v)),
      selectList('month-wday', 'Weekday', WEEKDAY_NAMES.map((name, i) => [i, name]), st.month_wday,
        (v) => setPlan('month_wday', v)),
      'of each month'));
  }
  add(part, h('div', { class: 'row' }, 'On the',
    selectList('month-day', 'Day of the month', dayOfMonthOptions(), st.month_day, (v) => setPlan('month_day', v)),
    'of each month'));
  if (st.month_day > 28) {
    add(part, h('p', { class: 'muted' }, 'In months without a ' + ordinal(st.month_day) +
      ', it runs on the last day of the month.'));
  }
  return part;
}

function afterThatLine(st) {
  if (!['weekly', 'monthly', 'dates'].includes(st.freq)) return null;
  const thisYear = new Date().getFullYear();
  const later = laterSlots(st, S.ov.backup_runs, 3);
  if (!later.length) return null;
  return h('p', { id: 'after-that' },
    'After that: ' + later.map((d) => shortDate(d, d.getFullYear() !== thisYear)).join(', '));
}

function scheduleControls(st) {
  if (st.freq === 'hourly') {
    return h('div', { class: 'sched-part' },
      h('div', { class: 'row' }, 'Every', selectList('every-hours', 'How many hours',
        HOUR_STEPS.map((n) => [n, hoursWord(n)]), st.every_hours, (v) => setPlan('every_hours', v))),
      h('p', { class: 'muted', id: 'midnight-line' }, midnightLine(st)));
  }
  if (st.freq === 'weekly') {
    return h('div', { class: 'sched-part' },
      h('div', { class: 'row' }, 'On', WEEKDAYS.map((name, i) => button(name, () => toggleDay(i),
        { class: 'day-btn' + (st.days.includes(i) ? ' on' : ''), 'aria-pressed': String(st.days.includes(i)) }))),
      st.days.length ? h('p', { class: 'muted' }, 'Pick one day for once a week, or more days for more often.')
        : note('red', 'Pick at least one day.'));
  }
  if (st.freq === 'monthly') return monthlyPart(st);
  if (st.freq === 'dates') return datesPart(st);
  return null;
}

export function screenSchedule() {
  const st = settings();
  const freqs = [['hourly', 'Every few hours'], ['daily', 'Every day'], ['weekly', 'Every week'],
    ['monthly', 'Every month'], ['dates', 'On dates I pick'], ['plugged', 'When the drive is plugged in'],
    ['manual', 'Only when I click Back up now']];
  const timed = ['daily', 'weekly', 'monthly', 'dates'].includes(st.freq);
  return h('section', { class: 'screen setup' },
    h('h1', {}, 'When it runs'),
    h('p', { class: 'lead' }, 'After the first full copy, each backup only copies what changed, so it is quick.'),
    h('div', { class: 'card' },
      h('h3', {}, 'How often'),
      h('div', { class: 'freq-list', role: 'radiogroup', 'aria-label': 'How often' }, freqs.map(([value, text]) =>
        button(text, () => setPlan('freq', value), { class: 'seg-btn' + (st.freq === value ? ' on' : ''),
          role: 'radio', 'data-freq': value, 'aria-checked': String(st.freq === value) }))),
      scheduleControls(st),
      timed ? h('div', { class: 'row' }, 'At',
        selectList('at-min', 'Time', timeOptions(st), st.at_min, (v) => setPlan('at_min', v))) : null,
      h('p', { id: 'next-backup' }, 'Next backup: ', h('b', {}, nextLabel(st, S.ov.backup_runs))),
      afterThatLine(st)),
    note('amber', icon('clock'), ' In this test version, scheduled backups run while Quorvale Backup is open (it ' +
      'can sit minimized). If the PC was off at backup time, the backup runs when you next open the app. Running ' +
      'with the app closed comes in the next version.'),
    wizardFoot(3));
}

// Schedule helpers: the scheduler's rules, in the page's local time, so the page says when the next
// backup runs exactly as the scheduler decides it.
import { SECOND, dayDiff, shortDate, timeOf, when, ymd } from './format.js';

export const TIMED = ['hourly', 'daily', 'weekly', 'monthly', 'dates'];
function lastDayOfMonth(date) { return new Date(date.getFullYear(), date.getMonth() + 1, 0).getDate(); }

function dayMatches(st, date) {
  switch (st.freq) {
    case 'daily': return true;
    case 'weekly': return (st.days || []).includes(date.getDay());
    case 'dates': return (st.dates || []).includes(ymd(date));
    case 'monthly': {
      const last = lastDayOfMonth(date);
      const day = date.getDate();
      if (st.month_mode === 'nth') {
        if (date.getDay() !== st.month_wday) return false;
        const nth = st.month_nth || 1;
        return nth >= 5 ? day + 7 > last : Math.floor((day - 1) / 7) + 1 === nth;
      }
      const want = !st.month_day || st.month_day > last ? last : st.month_day;
      return day === want;
    }
    default: return false;
  }
}

function hourStep(st) { return Math.min(24, Math.max(1, st.every_hours || 0)) * 60; }
function atMinutes(st) { return Math.min(1439, st.at_min || 0); }
function atTime(date, minutes) { return new Date(date.getFullYear(), date.getMonth(), date.getDate(), 0, minutes); }

function prevSlot(st, now) {
  if (st.freq === 'hourly') {
    const m = now.getHours() * 60 + now.getMinutes();
    return atTime(now, m - (m % hourStep(st)));
  }
  if (!TIMED.includes(st.freq)) return null;
  for (let back = 0; back <= 400; back++) {
    const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
    if (!dayMatches(st, day)) continue;
    const slot = atTime(day, atMinutes(st));
    if (slot <= now) return slot;
  }
  return null;
}

export function nextSlots(st, from, count) {
  const out = [];
  if (st.freq === 'hourly') {
    const step = hourStep(st);
    const m = from.getHours() * 60 + from.getMinutes();
    for (let i = 1; out.length < count; i++) out.push(atTime(from, m - (m % step) + i * step));
    return out;
  }
  if (!TIMED.includes(st.freq)) return out;
  for (let ahead = 0; ahead < 1101 && out.length < count; ahead++) {
    const day = new Date(from.getFullYear(), from.getMonth(), from.getDate() + ahead);
    if (!dayMatches(st, day)) continue;
    const slot = atTime(day, atMinutes(st));
    if (slot > from) out.push(slot);
  }
  return out;
}

// The planned time the scheduler has not yet met with a good run, when there is one: the backup
// is due now.
// A planned time before the plan was made belonged to another plan: after a good run it was not missed.
function missedSlot(st, lastOk, now) {
  const slot = prevSlot(st, now);
  if (!slot) return null;
  if (!lastOk) return slot;
  return lastOk.when * SECOND < slot.getTime() && slot.getTime() >= (st.plan_since || 0) * SECOND ? slot : null;
}

// The fields that make the plan; changing one makes a new plan.
export const PLAN_FIELDS = ['freq', 'every_hours', 'days', 'month_mode', 'month_day', 'month_nth', 'month_wday', 'dates', 'at_min'];

// The planned times after the next backup: when that one runs now, the next planned time is the
// first of them.
export function laterSlots(st, lastOk, count) {
  const now = new Date();
  const slots = nextSlots(st, now, count + 1);
  return missedSlot(st, lastOk, now) ? slots.slice(0, count) : slots.slice(1);
}

export function nextLabel(st, lastOk) {
  if (st.freq === 'plugged') return 'when the drive is plugged in';
  if (st.freq === 'manual') return 'when you click Back up now';
  const now = new Date();
  const slot = missedSlot(st, lastOk, now);
  if (slot) {
    // Without any good run, no planned backup was missed: the plan has not run yet.
    if (!lastOk) return 'now (the first backup)';
    return dayDiff(slot, now) === 0 ? 'now (it is past ' + timeOf(slot) + ')'
      : 'now (the one planned for ' + shortDate(slot) + ' did not run)';
  }
  const next = nextSlots(st, now, 1)[0];
  if (next) return when(next.getTime() / SECOND);
  return st.freq === 'dates' ? 'none (pick a date)' : 'not planned';
}

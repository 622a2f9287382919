// Schedule helpers: the scheduler's rules, in the page's local time, so the page says when the next
// backup runs exactly as the scheduler decides it.
import { SECOND, dayDiff, shortDate, timeOf, when, ymd } from './format.js';
import { destMissing, gone } from './places.js';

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

// The fields that make the plan; changing one makes a new plan.
export const PLAN_FIELDS = ['freq', 'every_hours', 'days', 'month_mode', 'month_day', 'month_nth', 'month_wday', 'dates', 'at_min'];

// The scheduler starts no backup within this many seconds after the last one ran.
const GAP_AFTER_BACKUP = 1800;

// The overview's `backup_runs`, with no run known before the first overview.
function known(backupRuns) { return Object.assign({ last: 0, last_ok: 0 }, backupRuns); }

// What the scheduler does next for a timed plan, from the overview's `backup_runs` (Unix seconds of
// the newest file backup and of the newest good one; 0 for none; phone copies do not count):
// `at`, when it starts the backup (null: nothing planned); `dueFor`, the planned time that passed
// without a good backup, so the backup is due; `waits`, it waits 30 minutes after the last backup.
function nextBackup(st, runs, now) {
  if (!TIMED.includes(st.freq)) return { at: null, dueFor: null, waits: false };
  const slot = prevSlot(st, now);
  const dueFor = slot && runs.last_ok * SECOND < slot.getTime() ? slot : null;
  const planned = dueFor ? now : nextSlots(st, now, 1)[0] || null;
  const free = new Date((runs.last + GAP_AFTER_BACKUP) * SECOND);
  const waits = !!planned && free > planned;
  return { at: waits ? free : planned, dueFor, waits };
}

// A due planned time is called missed only when a backup ran before it under the plan as it is: a
// plan changed a minute ago missed nothing, though the backup it owes is due all the same.
function calledMissed(st, runs, slot) {
  return runs.last_ok > 0 && slot.getTime() >= (st.plan_since || 0) * SECOND;
}

// A planned time was missed: the backup starts on its own once the place is back.
export function missedBackup(st, backupRuns) {
  const runs = known(backupRuns);
  const slot = nextBackup(st, runs, new Date()).dueFor;
  return !!slot && calledMissed(st, runs, slot);
}

// The planned times after the next backup.
export function laterSlots(st, backupRuns, count) {
  const next = nextBackup(st, known(backupRuns), new Date());
  return next.at ? nextSlots(st, next.at, count) : [];
}

// While the backup's place is away, every round of the scheduler skips it: the next backup starts
// once the place is back, and not before the time the scheduler would start it.
function awayLabel(st, next) {
  const back = gone(st.dest || {}).back;
  if (next.dueFor && !next.waits) return back;
  return [back, ', not before ', when(next.at.getTime() / SECOND), next.waits ? ' (30 minutes after the last backup)' : ''];
}

// The next backup in words: a text, or parts (with the place's name as data) for `add`.
export function nextLabel(st, backupRuns) {
  if (st.freq === 'plugged') return 'when the drive is plugged in';
  if (st.freq === 'manual') return 'when you click Back up now';
  const runs = known(backupRuns);
  const now = new Date();
  const next = nextBackup(st, runs, now);
  if (!next.at) return st.freq === 'dates' ? 'none (pick a date)' : 'not planned';
  if (destMissing()) return awayLabel(st, next);
  if (next.waits) return when(next.at.getTime() / SECOND) + ' (30 minutes after the last backup)';
  if (!next.dueFor) return when(next.at.getTime() / SECOND);
  // Without any good run, no planned backup was missed: the plan has not run yet.
  if (!runs.last_ok) return 'now (the first backup)';
  if (!calledMissed(st, runs, next.dueFor)) return 'now';
  return dayDiff(next.dueFor, now) === 0 ? 'now (it is past ' + timeOf(next.dueFor) + ')'
    : 'now (the one planned for ' + shortDate(next.dueFor) + ' did not run)';
}

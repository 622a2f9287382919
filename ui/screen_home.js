// Home: whether the files are safe and where the backup is, the recent files and the last 30 days;
// the file finder and the scan panel beside it have modules of their own.
import { errorText, invoke } from './bridge.js';
import { add, data, h, pathText, sysText } from './elements.js';
import { FF, fileFindCard, fileRow, homeBlocked, runFileFind } from './file_finder.js';
import { SECOND, num, shortDate, size, when, ymd } from './format.js';
import { icon } from './icons.js';
import { backUpNow, ejectLink, lastResultNote, notSavedText, runningCard } from './job_display.js';
import { leftOutCount, leftOutNote, leftOutTitle } from './left_out.js';
import { go, refresh } from './page_actions.js';
import { redrawParts, setParts } from './page_parts.js';
import { backupPath, destMissing, gone, isDrive, lastPart, openFolder, placeLastOk, placeNames } from './places.js';
import { RP, checkScanAgain, scanAlert, scanPanel } from './scan_panel.js';
import { missedBackup, nextLabel } from './schedule_rules.js';
import { S, jobRunning, settings } from './state.js';
import { button, link, note, spinner } from './widgets.js';

const STATUS_CARD_WARNINGS = ['drive_missing', 'last_failed', 'drive_low', 'drive_fill_month'];

// The status card holds the next backup's estimate from the scan, so it is redrawn with the scan panel.
setParts({ hero: heroCard, recentcard: recentCard, dayscard: daysCard, scan: scanPanel, scanalert: scanAlertSlot });

// The scan's alert, in a place of its own that is there even while there is none to show.
function scanAlertSlot() { return h('div', { class: 'slot', id: 'scanalert' }, scanAlert()); }

export function screenOverview() {
  const ov = S.ov;
  const column = h('div', { class: 'homecol' });
  for (const w of ov.warnings || []) {
    if (!STATUS_CARD_WARNINGS.includes(w.kind)) add(column, note('amber', icon('warn'), ' ', sysText(w.text, placeNames())));
  }
  add(column, scanAlertSlot());
  if (jobRunning()) add(column, runningCard());
  else add(column, heroCard(), failureToldTwice() ? null : lastResultNote());
  if (settings().setup_done) add(column, fileFindCard(), recentCard(), daysCard());
  queueMicrotask(checkScanAgain);
  return h('div', { class: 'home' }, column, scanPanel());
}

// A failed backup's red note when the status card already tells that failure (the place gone, or
// the last run's message): it would say the same thing twice.
function failureToldTwice() {
  const j = S.job && S.job.job;
  const failed = S.ov.last && !S.ov.last.ok;
  return !!j && j.kind === 'backup' && !!j.error && settings().setup_done && (destMissing() || failed);
}

function heroCard() {
  const st = settings();
  if (!st.setup_done) {
    return h('section', { class: 'card hero', id: 'hero' }, h('div', { class: 'herotop' }, h('span', { class: 'heroicon grey' }, icon('shield')),
      h('div', {}, h('h2', {}, 'No backups yet'),
        h('p', {}, 'Quorvale Backup copies your Documents, Pictures, Desktop and more from your user account, exactly the way ' +
          'they are, to an external drive or the place you choose. Click Set up a backup at the top right. You pick what ' +
          'to protect, where to keep the copy, and how often it runs. Most people just click Next three times. It takes ' +
          'about a minute.'))));
  }
  const ov = S.ov;
  const dest = st.dest;
  const missing = destMissing();
  const failed = ov.last && !ov.last.ok;
  const lastOk = placeLastOk();
  let title, line, ic, tone;
  if (missing) {
    const g = gone(dest);
    title = g.title;
    line = [g.fix, missingPlaceEnd(st)];
    ic = 'plug'; tone = 'amber';
  } else if (failed) {
    title = 'The last backup did not finish';
    line = ov.last_place_away ? placeBackLine(st) : unlockedSince(ov) ? unlockedLine(st) : sysText(ov.last.message, placeNames());
    ic = 'warn'; tone = 'amber';
  } else if (lastOk && lastOk.files_not_saved > 0) {
    title = notSavedText(lastOk.files_not_saved) + ' in the last backup';
    line = ['Last backup: ' + when(lastOk.when) + '   \u00b7   Next: ', nextLabel(st, ov.backup_runs)];
    ic = 'warn'; tone = 'amber';
  } else if (lastOk && leftOutCount()) {
    title = leftOutTitle();
    line = ['Last backup: ' + when(lastOk.when) + '   \u00b7   Next: ', nextLabel(st, ov.backup_runs)];
    ic = 'warn'; tone = 'amber';
  } else if (lastOk) {
    title = 'Your files are protected';
    line = ['Last backup: ' + when(lastOk.when) + '   \u00b7   Next: ', nextLabel(st, ov.backup_runs)];
    ic = 'shield'; tone = 'green';
  } else {
    title = 'No backup has run yet';
    line = ['Last backup: never   \u00b7   Next: ', nextLabel(st, ov.backup_runs)];
    ic = 'warn'; tone = 'amber';
  }
  const card = h('section', { class: 'card hero', id: 'hero' },
    h('div', { class: 'herotop' }, h('span', { class: 'heroicon ' + tone }, icon(ic)),
      h('div', {}, h('h2', {}, title), h('p', { class: 'heroline' }, line))));
  if (dest && lastOk && lastOk.ejected && ov.last && ov.last.when === lastOk.when) {
    add(card, h('p', { class: 'small' }, data(dest.label), ' was ejected. It is safe to unplug.'));
  }
  if (!missing && !failed && lastOk && lastOk.files_not_saved > 0) {
    add(card, h('p', {}, 'Why each one could not be saved is in ', link('History', () => go('history')),
      '. The next backup tries them again.'));
  }
  if (!missing && !failed && lastOk) add(card, leftOutNote());
  if (missing) add(card, button('Check again', refresh));
  if (failed && unlockedSince(ov)) add(card, button('Back up now', backUpNow));
  if (dest) add(card, folderBox(dest), spaceLine(dest));
  const low = (ov.warnings || []).find((w) => w.kind === 'drive_low' || w.kind === 'drive_fill_month');
  if (low) add(card, note('amber', icon('warn'), ' ', sysText(low.text, placeNames())));
  add(card, nextBackupEstimate());
  return card;
}

// What follows the fix for a place that is not there: a missed backup is promised only when a
// planned time was missed.
function missingPlaceEnd(st) {
  if (st.freq === 'manual') return '. Then click Back up now at the top.';
  if (missedBackup(st, S.ov.backup_runs)) return ', or the missed backup starts on its own.';
  return ['. Next backup: ', nextLabel(st, S.ov.backup_runs), '.'];
}

// The last backup stopped because its place was away, and the place is back: the run is told in
// the past, and the place as it is now.
function placeBackLine(st) {
  const g = gone(st.dest);
  return ['The backup of ' + when(S.ov.last.when) + ' stopped because ', g.was, '. ', g.now, '.   \u00b7   Next: ',
    nextLabel(st, S.ov.backup_runs)];
}

// The last backup found the drive locked (read-only), and the program, asked again for this
// overview, finds it writable now: the run's own words would call it locked still.
function unlockedSince(ov) { return !!ov.last_drive_locked && !ov.drive_locked_now; }

function unlockedLine(st) {
  return [data(st.dest.label), ' was locked (read-only) at the last backup (' + when(S.ov.last.when) +
    '), so nothing could be saved on it. It is unlocked now: click Back up now.'];
}

function folderBox(dest) {
  const path = backupPath();
  const ovDest = S.ov.dest || {};
  return h('div', { class: 'folderbox' },
    h('div', { class: 'grow' }, h('div', { class: 'small' }, 'Your backup folder'),
      h('div', { class: 'bigname' }, data(lastPart(path))),
      h('div', { class: 'small' }, 'On ', data(dest.label), ':  ', pathText(path))),
    h('div', { class: 'row' }, ovDest.exists ? button('Open', () => openFolder(path)) : null,
      link('Change', () => go('dest')),
      ovDest.present && isDrive(dest) ? ejectLink() : null));
}

function spaceLine(dest) {
  const d = S.ov.dest;
  if (!d || !d.present) return null;
  const used = usedWords(d);
  if (dest.kind === 'cloud') {
    return h('p', {}, d.used_at ? ['The backup uses ' + used[0] + ' of your ', data(dest.label), ' storage' + used[1] + '.']
      : ['How much of your ', data(dest.label), ' storage the backup uses is being measured.']);
  }
  if (!d.total) return null;
  const ours = d.used_at ? Math.max(0.5, d.used * 100 / d.total) : 0;
  const other = Math.max(0, (d.total - d.free - (d.used_at ? d.used : 0)) * 100 / d.total);
  return h('div', { class: 'space' },
    h('div', { class: 'spacebar' }, h('span', { class: 'other', style: { width: other + '%' } }),
      h('span', { class: 'ours', style: { width: ours + '%' } })),
    h('p', { class: 'small' }, (d.used_at ? 'The backup uses ' + used[0] + used[1] : 'How much room the backup uses is being measured') +
      '   \u00b7   ' + size(d.free) + ' free of ' + size(d.total)));
}

// The backup's size is measured in the background, never waited for: the last figure, and when it
// was measured while a newer one is on its way.
function usedWords(d) {
  return [size(d.used), d.used_measuring ? ' (measured ' + when(d.used_at) + '; measuring again)' : ''];
}

function nextBackupEstimate() {
  const b = RP.data && RP.data.backup;
  if (destMissing() || !b || !b.present || !(b.next_files > 0 || !b.exists)) return null;
  let text = (b.exists ? 'The next backup copies ' : 'The first backup copies ') + num(b.next_files) +
    (b.next_files === 1 ? ' file' : ' files') + ' (' + size(b.next_bytes) + '), counted ' + when(RP.data.made) + '.';
  if (b.fetch_files > 0) text += ' ' + num(b.fetch_files) + ' of them are downloaded from the cloud first.';
  return h('p', { class: 'estimate' }, text);
}

function loadHome() {
  if (S.homeLoading) return;
  S.homeLoading = true;
  S.homeAgain = false;
  invoke('home_files').then((res) => { S.home = res; S.homeErr = null; }, (e) => { S.home = null; S.homeErr = errorText(e); })
    .finally(() => {
      S.homeLoading = false;
      // Forgotten while it was read (a job ended, the place changed): the answer is already old.
      if (S.homeAgain) { S.home = null; S.homeErr = null; }
      redrawParts('overview', 'recentcard');
    });
}

function recentCard() {
  if (homeBlocked()) return null;
  if (!S.home && !S.homeErr) {
    loadHome();
    return h('section', { class: 'card', id: 'recentcard' }, h('h2', {}, 'Recently saved'),
      h('p', { class: 'small' }, spinner(), ' Reading your backups...'));
  }
  if (S.homeErr) {
    return h('section', { class: 'card', id: 'recentcard' }, h('h2', {}, 'Recently saved'), note('red', sysText(S.homeErr, placeNames())),
      button('Try again', () => { S.homeErr = null; loadHome(); }));
  }
  const home = S.home;
  const card = h('section', { class: 'card', id: 'recentcard' });
  if (home.backups < 2) {
    add(card, h('h2', {}, 'Newest files in your backup'),
      h('p', {}, 'Your first backup holds ' + num(home.files) + ' files. These are the ones you changed most recently.'));
  } else if (home.recent_total == null) {
    // A backup went to another folder since this one's last: what that one picked up is not known.
    add(card, h('h2', {}, 'Newest files in your backup'),
      h('p', {}, 'Your backup holds ' + num(home.files) + ' files. These are the ones you changed most recently.'));
  } else if (home.recent_total > 0) {
    let text = 'New and changed files the last backup (' + when(home.latest) + ') picked up: ' + num(home.recent_total) +
      (home.recent_total === 1 ? ' file.' : ' files.');
    if (home.recent_total > (home.recent || []).length) text += ' The newest are below.';
    if (notSavedOfLast()) text += ' ' + notSavedText(notSavedOfLast()) + ': see above.';
    add(card, h('h2', {}, 'Recently saved'), h('p', {}, text));
  } else if (notSavedOfLast()) {
    add(card, h('h2', {}, 'Recently saved'),
      h('p', {}, 'Nothing new or changed was saved in the last backup (' + when(home.latest) + '): ' +
        notSavedText(notSavedOfLast()) + '. See above.'));
  } else {
    add(card, h('h2', {}, 'Recently saved'),
      h('p', {}, 'Nothing was new or changed in the last backup (' + when(home.latest) + ').' +
        (leftOutCount() ? ' ' + leftOutTitle() + ': see above.' : allSavedText())));
  }
  return add(card, h('div', { class: 'filelist' }, (home.recent || []).map(fileRow)));
}

// Files the place's last good backup meant to save and could not; 0 when it saved them all or
// its record (of an earlier release) does not tell.
function notSavedOfLast() {
  const lastOk = placeLastOk();
  return (lastOk && lastOk.files_not_saved) || 0;
}

// A record of an earlier release tells no count of files it could not save: with notes, it may
// not have saved every file.
function allSavedText() {
  const lastOk = placeLastOk();
  const unknown = lastOk && lastOk.files_not_saved == null && (lastOk.problems || []).length > 0;
  return unknown ? ' Its notes are in History.' : ' Every file was already saved.';
}

function loadHist() {
  if (S.histLoading) return;
  S.histLoading = true;
  invoke('history').then((runs) => { S.hist = Array.isArray(runs) ? runs : []; }, () => { S.hist = []; })
    .finally(() => { S.histLoading = false; redrawParts('overview', 'dayscard'); });
}

export function daysCard() {
  if (!S.hist) loadHist();
  const counts = new Map();
  for (const run of S.hist || []) {
    if (!run.ok && run.kind === 'phone') continue;  // a failed phone copy is no failed backup of the files
    const key = ymd(new Date(run.when * SECOND));
    const c = counts.get(key) || { good: 0, bad: 0 };
    run.ok ? c.good++ : c.bad++;
    counts.set(key, c);
  }
  const today = new Date();
  let daysWith = 0;
  const squares = [];
  for (let back = 29; back >= 0; back--) {
    const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
    const c = counts.get(ymd(day));
    let look = 'none', tip = 'no backup';
    if (c && c.good) {
      daysWith++;
      look = 'good';
      tip = 'backed up' + (c.good > 1 ? ' ' + c.good + ' times' : '') + (c.bad ? ', ' + c.bad + ' did not finish' : '');
    } else if (c) {
      look = 'bad'; tip = 'the backup did not finish';
    }
    squares.push(h('span', { class: 'day ' + look + (back === 0 ? ' today' : ''), title: shortDate(day) + ': ' + tip }));
  }
  const summary = S.hist ? 'Backed up on ' + daysWith + (daysWith === 1 ? ' day' : ' days') : 'Loading...';
  return h('section', { class: 'card', id: 'dayscard' },
    h('div', { class: 'row' }, h('h2', { class: 'grow' }, 'Last 30 days'), link('History', () => go('history'))),
    h('p', { class: 'small' }, summary),
    h('div', { class: 'days', role: 'img', 'aria-label': 'Backed up on ' + daysWith + ' of the last 30 days' }, squares),
    h('div', { class: 'key small' }, h('span', { class: 'day good' }), ' Backed up ', h('span', { class: 'day bad' }),
      ' Did not finish ', h('span', { class: 'day none' }), ' No backup'));
}

export function homeStale() {
  S.home = null; S.homeErr = null; S.hist = null; FF.res = null;
  S.homeAgain = S.homeLoading;
  if (FF.q.trim().length >= 2) { FF.busy = true; runFileFind(); }
}

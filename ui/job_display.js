// A running job as every screen shows it (the big card and the slim strip), the result note of a
// finished job, and the actions that start or end one: Back up now and Eject.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { add, data, h, pathText, sysText } from './elements.js';
import { duration, num, photosAndVideos, size } from './format.js';
import { RATE, amountText, pct, quietSeconds, speed, timeLeft } from './job_figures.js';
import { followNewJob, go, pollJob, refresh, renderShell, updateRunning } from './page_actions.js';
import { ipadWords, jobPhone } from './phone_list.js';
import { redrawParts } from './page_parts.js';
import { openFolder, placeNames } from './places.js';
import { S } from './state.js';
import { atWork, button, doWork, link, note, spinner, workButton } from './widgets.js';

function runningTitle(j, p) {
  if (p.paused) return 'Paused';
  if (j.kind === 'restore') return 'Getting your files back';
  if (j.kind === 'phone') return j.phase || 'Copying photos';
  if (j.phase === 'Checking space') return 'Checking that the backup fits';
  if (j.phase === 'Ejecting the drive') return 'Ejecting the drive';
  return 'Backing up';
}

function pauseButton(j, p) {
  if (j.kind === 'restore' || !p.total) return null;
  return button(p.paused ? 'Resume' : 'Pause', async () => {
    try { await invoke('pause_job', { on: !p.paused }); } catch (e) { toast(errorText(e)); }
    try { S.job = await invoke('job_status'); } catch (e) { /* the poll reads it again */ }
    RATE.samples = [];
    updateRunning();
  }, { class: 'small pause' });
}

function timeLeftText(p) {
  if (p.paused) return 'Paused';
  const left = timeLeft();
  if (left) return (p.bytes ? size(speed()) + ' a second \u00b7 ' : '') + 'about ' + left + ' left';
  if (p.total && p.done > 0) return 'Working out the time left...';
  return '';
}

function bar(p) {
  return h('div', { class: 'bar' + (p.paused ? ' paused' : '') }, h('span', { style: { width: pct() + '%' } }));
}

export function runningCard() {
  const j = S.job.job, p = S.job.progress;
  const phone = j.kind === 'phone' ? jobPhone() : null;
  const card = h('section', { class: 'card running', id: 'runcard' },
    h('div', { class: 'row' }, h('h2', { class: 'grow' }, runningTitle(j, p)), p.total ? h('span', { class: 'pct' }, pct() + '%') : null,
      pauseButton(j, p)),
    bar(p),
    h('div', { class: 'row small' }, h('span', { class: 'grow' }, p.total ? amountText(p) : ''), h('span', {}, timeLeftText(p))));
  if (p.current && !p.paused) add(card, h('p', { class: 'small' }, 'Now copying: ', pathText(p.current)));
  if (j.kind === 'backup' && j.est_files > 0) {
    add(card, h('p', { class: 'small' }, 'Looking at ' + num(j.est_files) + ' new or changed files (' + size(j.est_bytes) +
      '). Files that did not change are skipped.'));
  }
  add(card, stallNote(j, p, phone));
  if (p.paused) {
    add(card, h('p', {}, 'Paused. Nothing is lost: click Resume to carry on' + (j.kind === 'phone' ? '. Keep the phone plugged in.' : '.')));
  } else if (j.kind === 'phone') {
    add(card, h('p', {}, 'Keep the phone plugged in and unlocked until this is done. You can keep using your PC.'));
  } else {
    add(card, h('p', {}, 'You can keep using your PC. Closing this window stops the ' +
      (j.kind === 'restore' ? 'restore.' : 'backup; the next one picks up where it left off.')));
  }
  if (j.kind === 'phone') {
    add(card, h('p', { class: 'small' }, 'Stopping part way is safe: photos already copied stay copied, and the next copy skips them.'));
    if (phone && phone.kind === 'iphone' && phone.info && phone.info.connector === 'Lightning') {
      add(card, h('p', { class: 'small' }, 'This iPhone has a Lightning plug, which copies at USB 2 speed, so a big photo library ' +
        'takes a while. Only the first copy is slow; later copies only take the new photos.'));
    }
  }
  return ipadWords(card, phone);
}

function stallNote(j, p, phone) {
  const quiet = quietSeconds();
  if (j.kind === 'phone' && quiet >= 20) {
    const iphone = !!phone && phone.kind === 'iphone';
    return note('amber', 'Nothing has come from the ' + (iphone ? 'iPhone' : 'phone') + ' for ' + duration(quiet) + '. ' +
      (iphone ? 'iPhones stop sending photos when they lock. Unlock it and keep the screen on, and it carries on by itself. ' +
        'To stop it locking: on the iPhone open Settings, Display & Brightness, Auto-Lock, and pick Never while it copies ' +
        '(set it back afterwards).'
        : 'Unlock the phone and keep the screen on, and check it is still set to File transfer. It carries on by itself.'));
  }
  if (j.kind !== 'phone' && quiet >= 45 && p.current) {
    return note('amber', 'Still on ', pathText(p.current), '. A very big file, or one kept only online, can take a while.');
  }
  return null;
}

export function runStrip() {
  const j = S.job.job, p = S.job.progress;
  const word = p.paused ? 'Paused' : j.kind === 'restore' ? 'Getting files back' : j.kind === 'phone' ? 'Copying phone photos' : 'Backing up';
  const left = timeLeft();
  const facts = [pct() + '%'];
  if (p.total) facts.push(amountText(p));
  if (left && !p.paused) facts.push('about ' + left + ' left');
  const target = j.kind === 'phone' ? 'phones' : j.kind === 'restore' ? 'restore' : 'overview';
  return h('div', { class: 'card strip', id: 'runstrip' }, p.paused ? null : spinner(), h('b', {}, word), bar(p),
    h('span', { class: 'small' }, facts.join(' \u00b7 ')), pauseButton(j, p), link('Details', () => go(target)));
}

// A backup or a phone copy tells of the backup folder it went into: once another drive or folder
// is in use, its note would tell of that one (a job that ended before it knew its folder names none).
function ofFolderInUse(j) {
  if (j.kind !== 'backup' && j.kind !== 'phone') return true;
  return (j.folder || '') === ((S.ov && S.ov.dest && S.ov.dest.folder) || '');
}

export function lastResultNote() {
  const j = S.job && S.job.job;
  if (!j || j.running || !j.kind || !ofFolderInUse(j)) return null;
  const dismiss = dismissLink();
  if (j.error) return note('red result', sysText(j.error, placeNames()), ' ', dismiss);
  const r = j.result;
  if (!r) return null;
  if (j.kind === 'backup') {
    const problems = r.problems || [];
    const notSaved = r.files_not_saved > 0 ? ' ' + notSavedText(r.files_not_saved) + '.' : '';
    return note(notSaved ? 'amber result' : 'green result', h('b', {}, 'Backup finished. '),
      num(r.files_new) + ' new and ' + num(r.files_changed) + ' changed files copied (' + size(r.bytes_added) + ') in ' +
      duration(r.seconds) + '.' + notSaved,
      problems.length ? [' ' + (problems.length === 1 ? 'There is 1 note about this backup: ' :
        'There are ' + problems.length + ' notes about this backup. The first: '),
        sysText(problems[0], placeNames()), problems.length > 1 ? ' See History for the list.' : null] : null,
      (r.phones || []).map((ph) => h('div', {}, phoneLine(ph))), ' ', dismiss);
  }
  if (j.kind === 'phone') {
    const phone = r.phone || {};
    return note('green result', phoneLine(phone), ' They are in ', h('b', {}, pathText(phone.folder || r.folder)), '. ',
      link('See the phone', () => go('phones')), ' ', dismiss);
  }
  if (j.kind === 'restore') return restoredNote(r, dismiss);
  return null;
}

// The "OK" of a result note: clears the finished job.
export function dismissLink() {
  return link('OK', async () => {
    try { await invoke('clear_job'); } catch (e) { toast(errorText(e)); }
    S.job = null;
    S.phoneJob = null;
    renderShell();
  }, { class: 'link ok' });
}

const MAX_RESTORE_NOTES = 50;

export function restoredNote(r, dismiss) {
  const missing = r.failed > 0
    ? ' ' + (r.failed === 1 ? '1 file' : num(r.failed) + ' files') + ' could not be copied back.' : '';
  const back = r.files === 0 ? h('b', {}, 'No file came back.')
    : [r.files === 1 ? [h('b', {}, 'Your file is back. '), 'It is in '] : [h('b', {}, num(r.files) + ' files are back. '), 'They are in '],
      pathText(r.dest), '.'];
  const open = r.files === 0 ? null : button('Open the folder', () => openFolder(r.dest), { class: 'small' });
  return note(r.failed > 0 ? 'amber result' : 'green result', back, missing, restoreNotes(r), ' ', open, ' ',
    dismiss);
}

// Each file a restore did not put back, named: its path shows whole, able to wrap. The program keeps
// only the first notes; the rest are counted from its total of them.
function restoreNotes(r) {
  const notes = r.notes || [];
  if (!notes.length) return null;
  const shown = notes.slice(0, MAX_RESTORE_NOTES).map((text) => {
    const end = text.indexOf(' was not put back: ');
    const cut = end > 0 ? end : text.indexOf(': ');
    const path = cut > 0 ? text.slice(0, cut).replace(/^Everything in /, '') : '';
    return h('div', {}, sysText(text, [path]));
  });
  const more = Math.max(notes.length, r.notes_total || 0) - shown.length;
  return h('div', { class: 'notes' }, shown, more > 0 ? h('div', {}, 'And ' + num(more) + ' more.') : null);
}

// "2 files could not be saved"
export function notSavedText(files) {
  return (files === 1 ? '1 file' : num(files) + ' files') + ' could not be saved';
}

export function phoneLine(run) {
  const rest = run.problem ? run.problem
    : run.files > 0 ? photosAndVideos(run.files, 'new') + ' copied (' + size(run.bytes) + ').' : 'no new photos or videos.';
  return [h('b', {}, data(run.name), ': '), rest];
}

export function backUpNow() {
  invoke('start_backup').then(() => { go('overview'); followNewJob(); }, (e) => {
    toast(errorText(e));
    pollJob();  // the refusal may be for a job this page did not start, such as a scheduled backup
  });
}

const EJECT = 'eject';

// A second click while it works would eject a drive that is already gone: it starts nothing.
export function ejectNow() {
  return doWork(EJECT, () => redrawParts('overview', 'hero'), async () => {
    let ok = false;
    try { ok = await invoke('eject_now'); } catch (e) { ok = false; }
    toast(ok === true ? 'The drive was ejected. It is safe to unplug.'
      : 'Windows could not eject the drive. Close any windows showing files on it and try again.');
    await refresh();
  });
}

// The Eject link on Home: an eject takes seconds, so it shows at once that it is under way.
export function ejectLink() {
  return workButton(atWork(EJECT), 'Eject', 'Ejecting...', ejectNow, { class: 'link', id: 'eject' });
}

// History: the table of every run, newest first.
import { invoke } from './bridge.js';
import { h, sysText } from './elements.js';
import { duration, num, photosAndVideos, size, when } from './format.js';
import { phoneLine } from './job_display.js';
import { placeNames } from './places.js';
import { spinner } from './widgets.js';

export function screenHistory() {
  const card = h('section', { class: 'card', id: 'histcard' }, h('p', {}, spinner(), ' Loading...'));
  invoke('history').then((runs) => { if (card.isConnected) card.replaceChildren(historyTable(runs || [])); }, () => {});
  return h('section', { class: 'screen' }, h('h1', {}, 'History'), h('p', {}, 'Every backup this PC has run, newest first.'), card);
}

// The notes of a run shown at once; files left out of the backup come first.
const SHOWN_NOTES = 50;

// A note of a run: "{path}: what happened". The path shows as it is.
function noteText(text, names) {
  const cut = String(text).indexOf(': ');
  return sysText(text, cut > 0 ? names.concat(text.slice(0, cut)) : names);
}

function historyTable(runs) {
  if (!runs.length) return h('p', {}, 'No backups have run yet.');
  const rows = runs.map((run) => {
    const problems = run.problems || [];
    const phoneRun = run.kind === 'phone';
    const result = h('td', { class: 'result' }, h('span', { class: 'dot ' + (run.ok ? 'good' : 'bad') }), ' ', sysText(run.message, placeNames().concat(run.dest)),
      problems.length ? h('details', {}, h('summary', {}, 'Notes'), h('div', { class: 'notes' },
        problems.slice(0, SHOWN_NOTES).map((p) => h('div', {}, noteText(p, placeNames().concat(run.dest)))),
        problems.length > SHOWN_NOTES ? h('div', { class: 'small' }, 'And ' + num(problems.length - SHOWN_NOTES) +
          (problems.length - SHOWN_NOTES === 1 ? ' more note.' : ' more notes.')) : null)) : null,
      phoneRun ? null : (run.phones || []).map((p) => h('div', { class: 'small' }, phoneLine(p))));
    // A phone copy that ran keeps its facts also when some files failed; its message is its phone's.
    const phoneCopy = phoneRun && (run.phones || [])[0];
    const facts = run.ok || !!phoneCopy;
    let saved = '';
    if (phoneCopy) saved = photosAndVideos(phoneCopy.files);
    else if (run.ok && !phoneRun) {
      saved = num(run.files_new) + ' new, ' + num(run.files_changed) + ' changed' +
        (run.files_not_saved > 0 ? ', ' + num(run.files_not_saved) + ' not saved' : '');
    }
    return h('tr', {}, h('td', { class: 'when' }, when(run.when)), result, h('td', { class: 'saved' }, saved),
      h('td', { class: 'bytes' }, facts ? size(run.bytes_added) : ''), h('td', { class: 'took' }, facts ? duration(run.seconds) : ''));
  });
  return h('div', { class: 'tablebox' }, h('table', { class: 'history' },
    h('thead', {}, h('tr', {}, ['When', 'Result', 'Files saved', 'Added to drive', 'Took'].map((t) => h('th', {}, t)))),
    h('tbody', {}, rows)));
}

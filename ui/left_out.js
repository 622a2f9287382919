// The files the last backup left out (a twin the drive keeps only one of, a file too large for it,
// a name it refuses): each needs a look, so Home and the scan panel name them and never call the
// backup whole while any is left out.
import { h, sysText } from './elements.js';
import { num } from './format.js';
import { icon } from './icons.js';
import { placeNames } from './places.js';
import { S } from './state.js';
import { note } from './widgets.js';

// Names shown at once; the rest are counted.
const SHOWN = 5;

function leftOut() {
  const l = S.ov && S.ov.left_out;
  return l && l.count > 0 ? l : null;
}

export function leftOutCount() {
  const l = leftOut();
  return l ? l.files : 0;
}

// "3 files are not in the backup."
export function leftOutTitle() {
  const files = leftOutCount();
  return files === 1 ? '1 file is not in the backup' : num(files) + ' files are not in the backup';
}

// "3 files not in the backup", for a folder or a section of the scan.
export function filesNotInBackup(files) {
  return files === 1 ? '1 file not in the backup' : num(files) + ' files not in the backup';
}

// The notes of the files left out, the first few, and how many more there are.
export function leftOutNote() {
  const l = leftOut();
  if (!l) return null;
  const shown = l.names.slice(0, SHOWN);
  const more = l.count - shown.length;
  return note('amber left-out', icon('warn'), ' ', h('b', {}, leftOutTitle() + '.'),
    // The file's path may wrap after each separator, as a path does.
    shown.map((n) => h('div', { class: 'small' }, sysText(n.note, placeNames().concat(n.source)))),
    more > 0 ? h('div', { class: 'small' }, 'And ' + num(more) + ' more.' + ' See History for the list.') : null);
}

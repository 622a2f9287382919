// Place helpers: naming and describing where the backup is kept, and paths.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { data, sysText } from './elements.js';
import { pad2 } from './format.js';
import { S, SEP, settings } from './state.js';

const KIND_WORDS = { removable: 'USB drive', fixed: 'Drive', network: 'Network folder', folder: 'Folder', cloud: 'Cloud folder' };
export function kindWord(kind) { return KIND_WORDS[kind] || 'Drive'; }
export function isDrive(dest) { return !!dest && (dest.kind === 'removable' || dest.kind === 'fixed'); }

// The texts for a destination that cannot be used now, `back`, when it can be used again, and
// `was` and `now` for a backup that stopped while it was away and the place is back; the label is
// data, kept as it is.
export function gone(dest) {
  const label = data(dest.label);
  const again = () => data(dest.label);
  switch (dest.kind) {
    case 'network': return { title: [label, ' can\'t be reached'], short: 'Network folder not reachable',
      fix: ['Turn on the NAS or PC, and check that this PC is on the same network'],
      back: ['when ', again(), ' can be reached'], was: [again(), ' could not be reached'], now: 'It can be reached now' };
    case 'cloud': return { title: ['The ', label, ' folder is missing'], short: 'Cloud folder missing',
      fix: ['Check that the ', again(), ' app is installed and signed in'], back: ['when the ', again(), ' folder is back'],
      was: ['the ', again(), ' folder was missing'], now: 'It is back now' };
    case 'folder': return { title: [label, ' can\'t be found'], short: 'Backup folder missing',
      fix: ['Check that the folder was not moved or renamed'], back: ['when ', again(), ' is found again'],
      was: [again(), ' could not be found'], now: 'It is there now' };
    default: return { title: [label, ' is not plugged in'], short: 'Backup drive not plugged in', fix: ['Plug the drive in'],
      back: ['when ', again(), ' is plugged in'], was: [again(), ' was not plugged in'], now: 'It is plugged in now' };
  }
}

export function defaultFolder() {
  const d = new Date();
  return 'Quorvale Backup ' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()) + '-' + d.getFullYear();
}

// The folder name the program makes of what the user typed (the same rules): the characters
// \ / : * ? " < > | and control characters dropped, spaces and final dots trimmed; or, when no
// usable name is left, why: "characters", "dots", "length", "older" or "device".
const DROPPED_IN_NAMES = /[\\/:*?"<>|\u0000-\u001f\u007f-\u009f]/g;
const RESERVED_NAMES = /^(con|prn|aux|nul|com[0-9]|lpt[0-9])$/i;
function folderName(typed) {
  const kept = String(typed).replace(DROPPED_IN_NAMES, '').trim();
  let name = kept;
  for (let before = null; name !== before;) {
    before = name;
    name = name.replace(/[. ]+$/, '').trim();
  }
  // Something was typed and only the trimming took it all: it was dots (and blanks).
  if (!name) return { problem: kept ? 'dots' : 'characters' };
  if ([...name].length > 80) return { problem: 'length' };
  if (name.toLowerCase() === 'older copies') return { problem: 'older' };
  if (RESERVED_NAMES.test(name.split('.')[0])) return { problem: 'device' };
  return { name };
}
export function cleanFolderName(typed) { return folderName(typed).name || null; }
export function folderNameProblem(typed) { return folderName(typed).problem || null; }

export function joinPath(root, name) { return String(root).replace(/[/\\]+$/, '') + SEP + name; }

export function backupPath() {
  const dest = settings().dest;
  if (!dest) return '';
  if (S.ov.dest && S.ov.dest.folder) return S.ov.dest.folder;
  return joinPath(dest.root, dest.folder || defaultFolder());
}

export function under(path, root) {
  const trimmed = String(root).replace(/[/\\]+$/, '').toLowerCase() + SEP;
  return (String(path).toLowerCase() + SEP).startsWith(trimmed);
}

export function lastPart(path) {
  const parts = String(path).split(/[/\\]/).filter(Boolean);
  return parts.length ? parts[parts.length - 1] : '';
}

export function openFolder(path) { invoke('open_folder', { path }).catch((e) => toast(sysText(errorText(e), [path]))); }

// The names of the backup's place that the program's messages may hold.
export function placeNames() {
  const dest = settings().dest;
  return dest ? [dest.label, dest.root, backupPath()] : [];
}

// The newest good run into the current place: the backup that protects the files now. A good run
// into a place used before does not count here; the scheduler still counts it (`last_ok`).
export function placeLastOk() { return (S.ov && S.ov.place_last_ok) || null; }

// What the backup's place is, to tell when it changes: the destination's root and backup folder.
export function placeKey(ov) { return ov && ov.dest && ov.settings.dest ? ov.settings.dest.root + '\n' + ov.dest.folder : ''; }

export function destMissing(ov = S.ov) { return !!(ov && ov.dest && !ov.dest.present); }
export function homeFolder() { return ((S.ov && S.ov.pc) || {}).home || ''; }
export function sameText(a, b) { return String(a).toLowerCase() === String(b).toLowerCase(); }
export function trimSlashes(path) { return String(path).replace(/[/\\]+$/, ''); }

// Where it is kept: the choice of a drive, a folder, a network folder or cloud storage, and the
// current place with its backup folder.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { add, data, h, pathText, sysText } from './elements.js';
import { size } from './format.js';
import { netForm, openNetForm } from './network_form.js';
import { refresh, renderShell, setPlan } from './page_actions.js';
import { cleanFolderName, defaultFolder, folderNameProblem, gone, homeFolder, isDrive, joinPath, kindWord, lastPart, openFolder, placeNames, sameText, trimSlashes, under } from './places.js';
import { TIMED } from './schedule_rules.js';
import { S, settings } from './state.js';
import { button, choiceButton, link, mainButton, note, textBox } from './widgets.js';
import { wizardFoot } from './wizard.js';

// What the name's preview says, by the reason the program makes no folder of the typed name.
const NO_USABLE_NAME = {
  characters: 'a folder with another name (\\ / : * ? " < > | can\'t be used)',
  dots: 'a folder with another name (a name can\'t be only dots)',
  length: 'a folder with a shorter name (at most 80 characters)',
  older: 'a folder with another name ("Older copies" is a folder inside the backup)',
  device: 'a folder with another name (CON, AUX, NUL, COM1, LPT1 and the like are kept for devices)',
};
const LOCAL_WARN = 'This folder is on the same drive as your files. If this PC breaks or is stolen, this backup is ' +
  'lost with it. Use it as an extra copy, and keep a USB drive backup too.';

const CLOUD_PROVIDERS = [['onedrive', 'OneDrive'], ['gdrive', 'Google Drive'], ['dropbox', 'Dropbox'],
  ['icloud', 'iCloud Drive']];

async function loadPlaces() {
  if (S.placesLoading) return;
  S.placesLoading = true;
  S.placesOld = false;
  const [drives, clouds] = await Promise.all([
    invoke('drives').catch((e) => { toast(errorText(e)); return []; }),
    invoke('cloud_folders').catch(() => [])]);
  S.drives = drives;
  S.clouds = clouds;
  S.placesLoading = false;
  if (S.screen === 'dest' && !S.gate) renderShell();
}

function otherDrives() { return (S.drives || []).filter((d) => !d.is_system); }
function driveIcon(drive) { return drive.kind === 'network' ? 'network' : 'drive'; }

// The drive that holds the backup shows the overview's figures, the same as the note above it,
// not those of the drive list read when the screen opened.
function driveSpace(drive) {
  const dest = settings().dest;
  const state = S.ov.dest;
  const current = dest && state && state.present && state.total && sameText(trimSlashes(dest.root), trimSlashes(drive.root));
  return current ? { free: state.free, total: state.total } : { free: drive.free, total: drive.total };
}

function drivePlace(drive) {
  const space = driveSpace(drive);
  return { root: drive.root, kind: drive.kind, label: drive.label, ic: driveIcon(drive),
    sub: kindWord(drive.kind) + ' \u00b7 ' + size(space.free) + ' free of ' + size(space.total) };
}

function cloudChoice(cloud, inner) {
  return { root: inner || cloud.path, kind: 'cloud', label: cloud.name, ic: 'cloud', cloud,
    sub: inner ? pathText(inner) : ['Saved in your ', data(cloud.name), ' folder; the ', data(cloud.app),
      ' app uploads it', cloud.running ? '' : ' \u00b7 the app is not running'] };
}

function placeOfMac(path) {
  const name = lastPart(path);
  let drive = null;
  for (const d of otherDrives()) {
    const root = trimSlashes(d.root);
    if ((path === d.root || path.startsWith(root + '/')) && (!drive || d.root.length > drive.root.length)) drive = d;
  }
  if (!drive) return { root: path, kind: 'folder', label: name + ' on this Mac', sub: pathText(path), ic: 'folder', local: true };
  if (trimSlashes(path) === trimSlashes(drive.root)) {
    return { root: path, kind: drive.kind, label: drive.label, ic: driveIcon(drive),
      sub: kindWord(drive.kind) + ' \u00b7 ' + size(driveSpace(drive).free) + ' free' };
  }
  return { root: path, kind: drive.kind, label: name + ' on ' + drive.label, sub: pathText(path), ic: 'folder' };
}

function placeOf(path) {
  const cloud = (S.clouds || []).find((c) => under(path, c.path));
  return cloud ? cloudChoice(cloud, path) : placeOfMac(path);
}

async function pickDestFolder(start, title) {
  if (!S.drives || !S.clouds) await loadPlaces();
  let path;
  try {
    path = await invoke('pick_folder', { start: start || null, title });
  } catch (e) {
    toast(errorText(e));
    return;
  }
  if (!path) return;
  pickPlace(placeOf(path));
}

function placeNotes(place) {
  if (place.kind === 'network') {
    return [note('amber', 'The NAS or PC has to be turned on when a backup runs. If it is off, the backup waits and ' +
      'runs once it is back.')];
  }
  if (place.kind !== 'cloud') return [];
  const cloud = place.cloud || (S.clouds || []).find((c) => under(place.root, c.path)) || null;
  const app = () => data(cloud ? cloud.app : place.label);
  const label = () => data(place.label);
  const notes = [];
  if (cloud && !cloud.running) {
    notes.push(note('red', 'The ', app(), ' app is not running, so nothing gets uploaded. Open ', app(), ' and sign in.'));
  }
  notes.push(note('amber', 'Saved in your ', label(), ' folder; the ', app(), ' app uploads it. It uses your ', label(),
    ' storage, so check your plan has room. The first upload can take a day or more, so leave this PC on and ' +
    'online. Once uploaded, the copy on this PC is let go to save room.'));
  return notes;
}

function currentPlace() {
  const dest = settings().dest;
  if (!dest) return null;
  const present = !!(S.ov.dest && S.ov.dest.present);
  const first = dest.kind === 'network' || dest.kind === 'cloud' ? pathText(dest.root) : kindWord(dest.kind);
  const ic = dest.kind === 'cloud' ? 'cloud' : dest.kind === 'network' ? 'network' : isDrive(dest) ? 'drive' : 'folder';
  return { root: dest.root, kind: dest.kind, label: dest.label, ic,
    sub: [first, present ? '' : ' \u00b7 ' + gone(dest).short.toLowerCase()] };
}

// What "Use this folder" does with the name typed for the picked place, as the program judges the
// folder (backup_folder_verdict, the judgement set_destination applies): a blank name's folder, and
// whether the backup may go there. The program is asked again at each drawing, and of the typed
// name at each key press; until an answer comes, the last one for that place and name shows, and
// the answer shows in place.
const verdicts = new Map();
let shownVerdict = null;  // the nodes of the preview and of the picked place's row drawn last

function verdictKey(place, typed) { return place.root + '\n' + typed; }
function typedName() { return (S.folderName || '').trim(); }

function askVerdict(place, typed) {
  invoke('backup_folder_verdict', { root: place.root, folder: typed }).then((answer) => {
    verdicts.set(verdictKey(place, typed), answer);
    if (S.destPick && S.destPick.root === place.root && shownVerdict) showVerdict(shownVerdict);
  }, () => {});
}

function blankFolder(place) {
  const answer = verdicts.get(verdictKey(place, ''));
  return (answer && answer.name) || null;
}

// The typed name's answer; nothing for a name the program can't use, which the page tells itself.
function typedVerdict(place) {
  const typed = typedName();
  return typed && folderNameProblem(typed) ? null : verdicts.get(verdictKey(place, typed)) || null;
}

// The typed name's folder; a name the program can't use is told by the page itself.
function askTypedVerdict(place) {
  const typed = typedName();
  if (typed && !folderNameProblem(typed)) askVerdict(place, typed);
}

function showVerdict(nodes) {
  const place = S.destPick;
  if (!place || !nodes.where) return;
  const typed = typedName();
  const blank = blankFolder(place);
  const answer = typedVerdict(place);
  nodes.box.placeholder = blank || defaultFolder();
  if (!typed && !blank) {
    nodes.where.replaceChildren('a backup folder in ', pathText(place.root));
  } else {
    const name = typed ? cleanFolderName(typed) : blank;
    nodes.where.replaceChildren(name ? pathText(joinPath(place.root, name)) : NO_USABLE_NAME[folderNameProblem(typed)]);
  }
  const refused = !!answer && answer.verdict === 'refused';
  const said = answer ? sysText(answer.message, [place.label, place.root, answer.name, answer.folder]) : '';
  nodes.preview.hidden = refused;
  nodes.verdict.replaceChildren(!answer || !answer.message ? ''
    : refused ? note('red', said) : answer.verdict === 'continued' ? note('amber', said) : h('p', {}, said));
  nodes.use.disabled = refused;
  if (nodes.row) {
    nodes.row.replaceChildren();
    if (answer && answer.note) add(nodes.row, ' \u00b7 ', sysText(answer.note, [answer.name]));
    nodes.row.className = refused ? 'pick-verdict refused' : 'pick-verdict';
  }
}

// The picked place is a new one, shown in the panel of a new place.
function newPlaceShown() {
  const dest = settings().dest;
  return !S.net && !!S.destPick && (!dest || !sameText(S.destPick.root, dest.root));
}

// The panel beside the choices (under them in a narrow window), which a click on a choice fills.
const PLACE_PANEL = 'place-panel';

function pickPlace(place) {
  verdicts.clear();
  S.destPick = place;
  S.net = null;
  S.destMsg = null;
  renderShell(PLACE_PANEL);
}

function placeChoice(place) {
  const dest = settings().dest;
  const selected = !S.net && (S.destPick ? sameText(S.destPick.root, place.root) : !!dest && sameText(dest.root, place.root));
  // The picked new place's row tells, as its preview does, what the folder named for it holds.
  const verdict = selected && newPlaceShown() ? h('span', { id: 'pick-verdict', class: 'pick-verdict' }) : null;
  if (verdict) shownVerdict = Object.assign(shownVerdict || {}, { row: verdict });
  return choiceButton(selected, place.ic, data(place.label), verdict ? [place.sub, verdict] : place.sub,
    () => pickPlace(place), { 'data-root': place.root });
}

// The drives, then the current place and the picked one when they are none of the listed places.
function placeChoices() {
  const places = otherDrives().map(drivePlace);
  const listed = places.concat((S.clouds || []).map((c) => cloudChoice(c)));
  const current = currentPlace();
  if (current && !listed.some((p) => sameText(p.root, current.root))) places.push(current);
  const pick = S.destPick;
  if (pick && !listed.concat(places).some((p) => sameText(p.root, pick.root))) places.push(pick);
  return places;
}

function cloudHint() {
  if (!S.clouds) return null;
  if (!S.clouds.length) {
    return h('p', { class: 'muted' }, 'No cloud storage app found on this PC. To back up to OneDrive, Google Drive, ' +
      'Dropbox or iCloud Drive, install its app on this PC and sign in, then click Look again.');
  }
  const missing = CLOUD_PROVIDERS.filter(([id]) => !S.clouds.some((c) => c.provider === id)).map(([, name]) => name);
  if (!missing.length) return null;
  const names = missing.length > 1 ? missing.slice(0, -1).join(', ') + ' or ' + missing[missing.length - 1] : missing[0];
  return h('p', { class: 'muted' }, 'Use ' + names + ' instead? Install its app on this PC and sign in, then click ' +
    'Look again.');
}

function lookAgainForPlaces() {
  S.drives = null;
  S.clouds = null;
  renderShell();
}

function destChoicesColumn() {
  const places = placeChoices();
  return h('div', { class: 'col' },
    h('h3', {}, 'Drives and folders'),
    h('div', { class: 'choices', role: 'radiogroup', 'aria-label': 'Drives and folders' },
      places.map(placeChoice),
      S.drives && !places.length
        ? h('p', { class: 'muted' }, 'No backup drive found. Plug in a USB drive, then click Look again.') : null,
      choiceButton(false, 'folder', 'A folder on a drive',
        'Pick a folder, or make a new one, on a USB drive or another drive',
        () => pickDestFolder(null, 'Pick or make a folder for the backup'), { id: 'pick-drive-folder' }),
      choiceButton(!!S.net, 'network', 'A network folder', 'A shared folder on a NAS or another PC, like \\\\NAS\\Backups',
        () => openNetForm(PLACE_PANEL), { id: 'open-net' }),
      choiceButton(false, 'home', 'A folder in my files',
        'Like Documents\\Backups on this PC. Handy as an extra copy, but not safe on its own',
        () => pickDestFolder(homeFolder(), 'Pick or make a folder in your files for the backup'),
        { id: 'pick-home-folder' })),
    h('h3', {}, 'Your cloud storage'),
    h('div', { class: 'choices', role: 'radiogroup', 'aria-label': 'Your cloud storage' },
      (S.clouds || []).map((c) => placeChoice(cloudChoice(c)))),
    cloudHint(),
    link('Look again for drives and cloud storage', lookAgainForPlaces, { id: 'look-again' }));
}

// The message under the place, in a slot of its own so that typing can take a refusal away.
function destMessage() {
  const shown = S.destMsg ? note(S.destMsg.ok ? 'amber' : 'red', S.destMsg.text) : null;
  if (shown) shown.id = 'dest-msg';
  return h('div', { class: 'slot' }, shown);
}

// A refusal goes once the name typed is one the program can use (blank is the default name where
// the field may be left blank), so that no red note stands beside a good name.
function forgetRefusal(message, typed, blankUsable) {
  const name = typed.trim();
  if (!S.destMsg || S.destMsg.ok || (name ? folderNameProblem(name) : !blankUsable)) return;
  S.destMsg = null;
  message.replaceChildren();
}

function newPlacePanel() {
  const place = S.destPick;
  const panel = h('div', { class: 'card', id: 'new-place' }, h('h3', {}, place ? ['Use ', data(place.label)] : 'Pick a drive'));
  const message = destMessage();
  const use = mainButton(place ? 'Use this folder' : 'Use this drive', useDest, { id: 'use-dest', disabled: !place });
  if (place) {
    // The folder that will really be used: what the program keeps of the typed name, and what it holds.
    const where = h('b', { id: 'new-path' });
    const box = textBox({ id: 'newfolder', maxlength: 80 }, S.folderName);
    const preview = h('p', { id: 'new-preview' },
      'Your files will be copied into ', where, ', exactly as they are on this PC.');
    const verdict = h('div', { class: 'slot', id: 'new-verdict' });
    const nodes = Object.assign(shownVerdict || {}, { where, box, preview, verdict, use });
    shownVerdict = nodes;
    box.addEventListener('input', () => {
      S.folderName = box.value;
      showVerdict(nodes);
      askTypedVerdict(place);  // a blank name's folder does not change with what is typed
      forgetRefusal(message, box.value, true);
    });
    showVerdict(nodes);
    askVerdict(place, '');
    askTypedVerdict(place);
    add(panel, h('label', { for: 'newfolder' }, 'Name of the backup folder (you can leave it blank)'), box,
      preview, verdict,
      place.local ? note('red', LOCAL_WARN) : null,
      placeNotes(place));
  }
  return add(panel, message, use);
}

// Calls a command that answers {ok, message, folder}; a refusal or a false ok shows in red under the
// place. The answer's message names the place and folder (names), which show as they are.
async function placeAction(command, args, names) {
  let answer;
  try {
    answer = await invoke(command, args);
  } catch (e) {
    answer = { ok: false, message: errorText(e) };
  }
  const text = sysText(answer.message, names.concat(placeNames(), answer.folder || []));
  if (answer.ok) return Object.assign({}, answer, { text });
  S.destMsg = { ok: false, text };
  renderShell('dest-msg');  // below the fold of a small window, a refusal would seem to be no answer
  return null;
}

async function useDest() {
  const place = S.destPick;
  if (!place) return;
  S.destMsg = { ok: true, text: 'Setting up the backup folder...' };
  renderShell();
  const folder = (S.folderName || '').trim();
  const answer = await placeAction('set_destination', { root: place.root, kind: place.kind, label: place.label, folder },
    [place.label, joinPath(place.root, (folder && cleanFolderName(folder)) || blankFolder(place) || defaultFolder()), place.root]);
  if (!answer) return;
  verdicts.clear();
  S.destPick = null;
  S.folderName = '';
  S.renameTo = null;
  S.destMsg = null;
  toast(answer.text);
  await refresh();
}

function currentFolderName() {
  const dest = settings().dest;
  return dest.folder || lastPart((S.ov.dest && S.ov.dest.folder) || '') || defaultFolder();
}

async function renameFolder() {
  const name = (S.renameTo || '').trim();
  const answer = await placeAction('rename_backup_folder', { name }, [joinPath(settings().dest.root, name)]);
  if (!answer) return;
  S.renameTo = null;
  S.destMsg = null;
  if (answer.message) toast(answer.text);
  await refresh();
}

function settingSwitch(id, field, label, help) {
  const box = h('input', { type: 'checkbox', id, role: 'switch' });
  box.checked = !!settings()[field];
  box.addEventListener('change', () => setPlan(field, box.checked));
  return h('label', { class: 'switch-row', for: id }, box,
    h('span', {}, h('span', { class: 'switch-label' }, label), h('span', { class: 'choice-sub' }, help)));
}

// On a drive of its own: under "/Volumes" on a Mac, or under one of the listed drives.
function onOtherDrive(root) {
  return root.startsWith('/Volumes/') || otherDrives().some((d) => under(root, d.root));
}

function currentPlacePanel() {
  const st = settings();
  const dest = st.dest;
  const state = S.ov.dest || {};
  const drive = isDrive(dest);
  const heading = drive ? 'The backup drive' : dest.kind === 'network' ? 'The network folder'
    : dest.kind === 'cloud' ? 'Your cloud storage' : 'The backup folder';
  const current = currentFolderName();
  const typed = () => (S.renameTo == null ? current : S.renameTo).trim();
  const canRename = () => typed() !== '' && typed() !== current;
  const renameButton = button('Rename', () => { if (canRename()) renameFolder(); },
    { id: 'rename', disabled: !canRename() });
  const box = textBox({ id: 'renamefolder', maxlength: 80 }, S.renameTo == null ? current : S.renameTo);
  const message = destMessage();
  box.addEventListener('input', () => {
    S.renameTo = box.value;
    renameButton.disabled = !canRename();
    forgetRefusal(message, box.value, false);
  });
  box.addEventListener('keydown', (e) => { if (e.key === 'Enter' && canRename()) renameFolder(); });
  const folderPath = state.folder || joinPath(dest.root, current);
  const watchLabel = drive ? 'Warn me when the backup drive is not plugged in'
    : dest.kind === 'network' ? 'Warn me when the network folder can\'t be reached'
      : 'Warn me when the backup folder is missing';
  return h('div', { class: 'card', id: 'current-place' },
    h('h3', {}, heading),
    h('p', {}, 'Your files are copied into'), h('p', { class: 'path' }, h('b', {}, pathText(folderPath))),
    state.present ? button('Open the backup folder', () => openFolder(state.exists ? folderPath : dest.root)) : null,
    h('label', { for: 'renamefolder' }, 'Name of the backup folder'),
    h('div', { class: 'row' }, box, renameButton),
    message,
    settingSwitch('watch-drive', 'watch_drive', watchLabel,
      'The home screen tells you, and the missed backup runs as soon as it is back.'),
    placeNotes({ root: dest.root, kind: dest.kind, label: dest.label }),
    drive ? settingSwitch('eject-after', 'eject_after', 'Safely eject the drive when the backup finishes',
      'Then it is safe to unplug. Ransomware cannot reach a drive that is not connected.') : null,
    drive && st.eject_after && TIMED.includes(st.freq) ? note('amber', 'After an eject, Windows only sees the drive ' +
      'again once it is unplugged and plugged back in. A drive that stays plugged in would be missed next time.') : null,
    !onOtherDrive(dest.root) && dest.kind !== 'cloud' ? note('red', LOCAL_WARN) : null);
}

function destRightPanel() {
  if (S.net) return netForm();
  if (!settings().dest || newPlaceShown()) return newPlacePanel();
  return currentPlacePanel();
}

function destStatusNote() {
  const dest = settings().dest;
  if (!dest) return null;
  const state = S.ov.dest || {};
  return state.present
    ? note('green', 'Backups go to ', h('b', {}, data(dest.label)), ' (' + size(state.free) + ' free).')
    : note('amber', 'Backups go to ', h('b', {}, data(dest.label)), '. It is not plugged in right now.');
}

export function screenDest() {
  shownVerdict = null;
  // The lists read last stay shown while they are read again for this opening of the screen.
  if (!S.drives || !S.clouds || S.placesOld) loadPlaces();
  return h('section', { class: 'screen setup' },
    h('h1', {}, 'Where to keep the backup'),
    h('p', { class: 'lead' }, 'Use a drive that is not inside this PC, so a broken PC does not take the backup with it.'),
    destStatusNote(),
    h('div', { class: 'two-col' }, destChoicesColumn(), h('div', { class: 'col side', id: PLACE_PANEL }, destRightPanel())),
    h('div', { class: 'card' }, h('h3', {}, 'How the backup is kept'), h('ul', {},
      h('li', {}, 'Your files are copied into the backup folder exactly as they are, in the same folders. Open it on ' +
        'any computer and they are just there.'),
      h('li', {}, 'Each backup only copies files that are new or changed since the last one.'),
      h('li', {}, 'When you change or delete a file on this PC, the copy that was in the backup is moved into the ',
        h('b', {}, 'Older copies'), ' folder inside it, by date. So a mistake, or a virus that scrambles your files, ' +
        'never wipes out the good copy.'),
      h('li', {}, 'If the drive gets full, the oldest older copies are removed first. Your current files are never ' +
        'removed.'))),
    wizardFoot(2));
}

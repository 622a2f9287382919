// A phone's details in tabs: the phone itself, what is copied, where it goes and, for an iPhone,
// what iCloud keeps away from the copy.
import { data, h, pathText } from './elements.js';
import { monthRange, num, size, when } from './format.js';
import { PH } from './phone_list.js';
import { isIphone } from './phone_help.js';
import { backupPath, openFolder } from './places.js';
import { SEP } from './state.js';
import { button } from './widgets.js';

// A row of tabs; the first is shown until another is chosen.
export function tabBar(tabs, chosen, onPick) {
  const shown = tabs.find(([id]) => id === chosen) || tabs[0];
  return h('div', { class: 'tabs' },
    h('div', { class: 'tabbar', role: 'tablist' }, tabs.map(([id, label]) => h('button', {
      type: 'button', role: 'tab', class: 'tab' + (id === shown[0] ? ' on' : ''), 'aria-selected': String(id === shown[0]),
      onclick: () => onPick(id),
    }, label))),
    h('div', { class: 'tabbody', role: 'tabpanel' }, shown[2]()));
}

// Where the phone's photos go.
export function phonePlace(phone) {
  if (phone.folder) return pathText(phone.folder);
  const base = backupPath();
  if (base) return pathText(base + SEP + 'Phones' + SEP + phone.name);
  return 'your backup folder';
}

function rows(list) {
  const shown = list.filter(([, value]) => value != null && value !== '');
  return h('dl', { class: 'about' }, shown.map(([k, v]) => [h('dt', {}, k), h('dd', {}, v)]));
}

function modelText(phone, info) {
  if (!info.model) return '';  // the phone's own name is no model
  return data(info.model + (info.model_code && info.model_code !== info.model ? ' (' + info.model_code + ')' : ''));
}

function plugText(info) {
  if (!info.connector) return '';
  const speed = info.connector === 'Lightning' ? ' (USB 2 speed)' : info.fast_usb ? ' (USB 3 speed with a USB 3 cable)' : ' (USB 2 speed)';
  return [data(info.connector), speed];
}

function storageText(look, last) {
  const from = look && look.storage_total ? look : last && last.storage_total ? last : null;
  if (!from) return '';
  return size(from.storage_total - (from.storage_free || 0)) + ' used of ' + size(from.storage_total);
}

function photosText(phone, look, last) {
  if (look) return num(look.media || look.files) + ' (' + size(look.bytes) + ')';
  if (last && (last.media || last.on_phone_files)) return num(last.media || last.on_phone_files) + ' (' + size(last.on_phone_bytes) + ')';
  return phone.state === 'ready' ? 'Looking...' : '';
}

function takenText(look, last) {
  if (look && look.oldest) return monthRange(look.oldest, look.newest);
  return last && last.oldest ? monthRange(last.oldest, last.newest) : '';
}

function thisPhone(phone) {
  const info = phone.info || {};
  const look = info.look || null;
  const last = phone.last || null;
  return rows([
    ['Model', modelText(phone, info)],
    ['Software', info.os ? data(info.os) : ''],
    ['Plug', plugText(info)],
    ['Storage', storageText(look, last)],
    ['Photos and videos', photosText(phone, look, last)],
    ['Taken', takenText(look, last)],
  ]);
}

function whatIsCopied(phone) {
  return isIphone(phone) ? [
    h('p', {}, 'Every photo and video kept on the iPhone itself: the Camera Roll with its photos, videos, screenshots and Live ' +
      'Photos. Photos are copied as they are on the phone; nothing on the phone is changed or deleted.'),
    h('p', {}, 'Not copied: messages, contacts, apps, and photos kept only in iCloud (see the iCloud tab).'),
  ] : [
    h('p', {}, 'Photos, videos and screenshots (DCIM, Pictures, Movies), Downloads, Documents, voice Recordings, and WhatsApp ' +
      'photos and videos. Nothing on the phone is changed or deleted.'),
    h('p', {}, 'Not copied: text messages, contacts, apps and settings (Google\'s own backup keeps those).'),
  ];
}

function alreadyThere(phone) {
  const info = phone.info || {};
  if (info.on_drive_files > 0) {
    return num(info.on_drive_files) + (info.on_drive_files === 1 ? ' file (' : ' files (') + size(info.on_drive_bytes) + ')';
  }
  if (phone.last_ok) {
    const last = phone.last || {};
    const n = (last.files || 0) + (last.kept || 0);
    return num(n) + (n === 1 ? ' file' : ' files');
  }
  return 'Nothing yet';
}

function whereItGoes(phone) {
  return [rows([
    ['Saved in', phonePlace(phone)],
    ['Already there', alreadyThere(phone)],
    ['Last copied', phone.last_ok ? when(phone.last_ok) : 'Not yet'],
    ['Copies by itself', phone.on ? 'Yes, when plugged in (at most every 12 hours)' : 'No, only when you click the button'],
  ]), phone.folder ? button('Open the phone\'s folder', () => openFolder(phone.folder), { class: 'small' }) : null];
}

function icloud() {
  return [
    h('p', {}, 'With iCloud Photos and "Optimize iPhone Storage" on, many full-size photos live only in iCloud, not on the ' +
      'iPhone, so they cannot be copied from the phone. To check: on the iPhone open Settings, tap your name, iCloud, Photos.'),
    h('p', {}, 'To back those up too: open the Photos app on this Mac, sign in to iCloud, and in Photos > Settings > iCloud ' +
      'turn on iCloud Photos and "Download Originals to this Mac". The Photos library is in your Pictures folder, so Quorvale ' +
      'backs it up with your files (when Pictures is in your backup plan).'),
  ];
}

export function phoneDetails(phone, redraw) {
  const tabs = [
    ['phone', 'This phone', () => thisPhone(phone)],
    ['copied', 'What is copied', () => whatIsCopied(phone)],
    ['where', 'Where it goes', () => whereItGoes(phone)],
  ];
  if (isIphone(phone)) tabs.push(['icloud', 'iCloud', icloud]);
  return tabBar(tabs, PH.tab[phone.key], (id) => { PH.tab[phone.key] = id; redraw(); });
}

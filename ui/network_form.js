// The network-folder form of Where it is kept.
import { errorText, invoke } from './bridge.js';
import { add, h, pathText, sysText } from './elements.js';
import { renderShell } from './page_actions.js';
import { S } from './state.js';
import { link, mainButton, textBox } from './widgets.js';

// `reveal`: the id of the panel the form opens in, brought into view.
export function openNetForm(reveal) {
  S.net = S.net || { path: '', user: '', pw: '', remember: true, askLogin: false, msg: null, busy: false };
  S.destPick = null;
  S.destMsg = null;
  renderShell(reveal);
}

function closeNetForm() {
  S.net = null;  // the typed password goes with the form
  renderShell();
}

async function connectShare() {
  const net = S.net;
  if (!net || net.busy) return;
  const path = net.path.trim();
  if (!path) {
    net.msg = { ok: false, text: 'Type the address of the network folder, like \\\\NAS\\Backups.' };
    renderShell();
    return;
  }
  net.busy = true;
  net.msg = { ok: true, text: 'Connecting...' };
  renderShell();
  let answer;
  try {
    answer = await invoke('connect_share', { path, user: net.user, password: net.pw, remember: net.remember });
  } catch (e) {
    answer = { ok: false, status: 'error', message: errorText(e) };
  }
  if (S.net !== net) return;  // cancelled meanwhile
  net.busy = false;
  if (answer.ok) {
    S.net = null;  // the typed password goes with the form
    S.destPick = { root: answer.path, kind: 'network', label: answer.label, sub: pathText(answer.path), ic: 'network' };
    S.destMsg = null;
  } else {
    net.msg = { ok: false, text: sysText(answer.message, shareNames([path, answer.path])) };
    if (answer.status === 'need_login' || answer.status === 'wrong_login') net.askLogin = true;
    if (answer.path) net.path = answer.path;
  }
  renderShell();
}

// Share addresses as typed or answered, and the names of their computers, which messages name.
function shareNames(addresses) {
  const hosts = addresses.map((a) => String(a || '').replace(/^smb:/i, '').split(/[\\/]+/).filter(Boolean)[0]);
  return addresses.concat(hosts);
}

export function netForm() {
  const net = S.net;
  const field = (id, key, props) => {
    const box = textBox(Object.assign({ id, autocomplete: 'off' }, props), net[key]);
    box.addEventListener('input', () => { net[key] = box.value; });
    box.addEventListener('keydown', (e) => { if (e.key === 'Enter') connectShare(); });
    return box;
  };
  const form = h('div', { class: 'card', id: 'net-form' },
    h('h3', {}, 'A network folder'),
    h('p', {}, 'A shared folder on a NAS, on a router with a drive plugged in, or on another PC in this building.'),
    h('label', { for: 'net-path' }, 'Address'),
    field('net-path', 'path', { placeholder: '\\\\NAS\\Backups' }),
    h('p', { class: 'muted' }, 'Two backslashes, the name of the NAS or PC (or its number, like 192.168.1.20), a ' +
      'backslash, then the shared folder. Add more to use a folder inside it, like \\\\NAS\\Backups\\Jane.'));
  if (!net.askLogin) {
    add(form, link('It needs a user name and password', () => { net.askLogin = true; renderShell(); }, { id: 'net-login' }));
  } else {
    const remember = h('input', { type: 'checkbox', id: 'net-remember' });
    remember.checked = net.remember;
    remember.addEventListener('change', () => { net.remember = remember.checked; });
    add(form,
      h('label', { for: 'net-user' }, 'User name on the NAS or PC'), field('net-user', 'user', {}),
      h('label', { for: 'net-pw' }, 'Password'), field('net-pw', 'pw', { type: 'password' }),
      h('label', { class: 'tick-row', for: 'net-remember' }, remember,
        'Remember this login on this PC (kept by Windows, so backups can log in on their own)'));
  }
  if (net.msg) add(form, h('div', { class: net.msg.ok ? 'muted' : 'note red', id: 'net-msg' }, net.msg.text));
  return add(form, h('div', { class: 'row' },
    mainButton(net.busy ? 'Connecting...' : 'Connect', connectShare, { id: 'net-connect', disabled: net.busy }),
    link('Cancel', closeNetForm, { id: 'net-cancel' })));
}

'use strict';
// The page's frame: the bridge, the page state, start-up and the header. Screens draw into #body.

const S = { ov: null, screen: 'overview', setup: 0, job: null, gate: null, drives: null, phoneJobKey: null };

// Calls one command of the main program; resolves with its answer, rejects with one sentence.
function invoke(name, args) {
  return window.QvShell.invoke(name, args || {});
}

// Builds an element; text children become text nodes, never mark-up.
function h(tag, props, ...children) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (k === 'class') el.className = v;
    else if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2), v);
    else if (v !== false && v != null) el.setAttribute(k, v === true ? '' : String(v));
  }
  return add(el, ...children);
}

function add(el, ...children) {
  for (const c of children.flat()) {
    if (c == null || c === false) continue;
    el.appendChild(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return el;
}

function byId(id) { return document.getElementById(id); }

function render() {
  const ov = S.ov || {};
  byId('ver').textContent = ov.version ? 'v' + ov.version : '';
  const pc = ov.pc || {};
  byId('pcline').textContent = [pc.windows, pc.cpu, pc.ram].filter(Boolean).join(' \u00b7 ');
  byId('chip').hidden = false;
  const main = h('div', { class: 'main', 'data-screen': S.screen });
  byId('body').replaceChildren(main);
}

function boot() {
  invoke('overview').then((ov) => {
    S.ov = ov;
    render();
  }, (err) => {
    byId('body').replaceChildren(h('div', { class: 'main' },
      h('div', { class: 'note red' }, 'Could not start: ' + String(err))));
  });
}

boot();

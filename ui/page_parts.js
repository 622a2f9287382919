// Cards that redraw on their own, by id, each with what draws it: an answer that comes after the
// screen was drawn redraws its card in place, not the whole screen again.
import { byId } from './elements.js';
import { S } from './state.js';

const PARTS = {};
export function setParts(parts) { Object.assign(PARTS, parts); }
export function redrawParts(screen, ...ids) {
  if (S.screen !== screen || S.gate || !S.ov) return;
  for (const id of ids) {
    const old = byId(id);
    if (!old) continue;
    const drawn = PARTS[id]();
    if (drawn) old.replaceWith(drawn);
    else old.remove();
  }
}

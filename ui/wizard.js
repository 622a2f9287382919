// The first-setup wizard: the three plan screens in order, its step bar and its Back and Next row.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { h } from './elements.js';
import { icon } from './icons.js';
import { backUpNow } from './job_display.js';
import { go, takeOverview } from './page_actions.js';
import { S, settings } from './state.js';
import { button, mainButton } from './widgets.js';

const WIZARD_STEPS = [['files', 'What to back up'], ['dest', 'Where to keep it'], ['schedule', 'When it runs']];

export function stepper() {
  const bar = h('ol', { class: 'stepper', 'aria-label': 'Setup steps' });
  WIZARD_STEPS.forEach(([, label], i) => {
    const n = i + 1;
    if (i) bar.appendChild(h('li', { class: 'step-line', 'aria-hidden': 'true' }));
    const state = n < S.setup ? 'done' : n === S.setup ? 'current' : 'todo';
    bar.appendChild(h('li', { class: 'step ' + state, 'aria-current': n === S.setup ? 'step' : null },
      h('span', { class: 'step-num' }, n < S.setup ? icon('check') : String(n)),
      h('span', { class: 'step-label' }, label)));
  });
  return bar;
}

function wizardStep(step) {
  S.setup = step;
  go(WIZARD_STEPS[step - 1][0]);
}

function filesChosen(st) { return st.mode === 'all' || st.picked.length > 0 || st.extra.length > 0; }

export function wizardFoot(step) {
  if (S.setup !== step) return null;
  const st = settings();
  const next = step === 1 ? mainButton('Next: where to keep it', () => wizardStep(2), { disabled: !filesChosen(st) })
    : step === 2 ? mainButton('Next: when it runs', () => wizardStep(3), { disabled: !st.dest })
      : mainButton('Finish and back up now', (e) => finishSetup(e.currentTarget));
  next.id = 'wizard-next';
  return h('div', { class: 'wizard-foot' }, step > 1 ? button('Back', () => wizardStep(step - 1)) : null,
    h('div', { class: 'spacer' }), next);
}

async function finishSetup(finish) {
  const st = settings();
  finish.disabled = true;
  st.setup_done = true;
  try {
    await invoke('save_settings', { settings: st });
  } catch (e) {
    // Not stored: stay in the wizard so the user can try again.
    st.setup_done = false;
    finish.disabled = false;
    toast(errorText(e));
    return;
  }
  S.setup = 0;
  try {
    takeOverview(await invoke('overview'));
  } catch (e) {
    // The plan is stored; the next refresh brings the rest.
  }
  backUpNow();
}

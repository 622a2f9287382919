// What screens and panels ask of the page as a whole: switch screens, read the overview again,
// draw, change the backup plan, follow a new job. The frame fills these in at start, so no screen
// or panel imports the frame or the polling back and the modules depend on each other one way.
const actions = {};

export function setPageActions(given) { Object.assign(actions, given); }

export function go(screen) { return actions.go(screen); }
export function refresh() { return actions.refresh(); }
export function render() { return actions.render(); }
export function renderShell(reveal) { return actions.renderShell(reveal); }
export function renderChip() { return actions.renderChip(); }
export function takeOverview(ov) { return actions.takeOverview(ov); }
export function planChanged() { return actions.planChanged(); }
export function setPlan(field, value) { return actions.setPlan(field, value); }
export function followNewJob() { return actions.followNewJob(); }
export function pollJob() { return actions.pollJob(); }
export function updateRunning() { return actions.updateRunning(); }
export function phoneWatch() { return actions.phoneWatch(); }

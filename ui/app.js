// The page's entry: which screens there are, the names the web view's console reaches, and the
// start. Everything shown is built from elements and text nodes; no text from the program or the
// user is ever parsed as mark-up.
import { errorText, invoke } from './bridge.js';
import { toast } from './dialogs.js';
import { byId, data, h, sysText } from './elements.js';
import { MAIL_RE, watchForEmail } from './email.js';
import { FF, fileRow } from './file_finder.js';
import { duration, hoursWord, num, ordinal, size, timeOf, when } from './format.js';
import { go, refresh, render, renderShell, setScreens } from './frame.js';
import { icon } from './icons.js';
import { lastResultNote, runningCard } from './job_display.js';
import { pct } from './job_figures.js';
import { macWords } from './mac_words.js';
import { PH, loadPhones } from './phone_list.js';
import { defaultFolder } from './places.js';
import { OVERVIEW_EVERY_MS, overviewTick, phoneWatch, pollJob } from './polling.js';
import { RP } from './scan_panel.js';
import { screenDest } from './screen_dest.js';
import { screenFiles } from './screen_files.js';
import { screenHistory } from './screen_history.js';
import { daysCard, screenOverview } from './screen_home.js';
import { screenPhones } from './screen_phones.js';
import { screenRestore } from './screen_restore.js';
import { screenSchedule } from './screen_schedule.js';
import { screenSettings } from './screen_settings.js';
import { S, jobRunning } from './state.js';
import { updateRow } from './updates.js';
import { note } from './widgets.js';

setScreens({
  overview: screenOverview,
  restore: screenRestore,
  phones: screenPhones,
  files: screenFiles,
  dest: screenDest,
  schedule: screenSchedule,
  history: screenHistory,
  settings: screenSettings,
});

function boot() {
  invoke('overview').then((ov) => {
    S.ov = ov;
    render();
    pollJob();
    loadPhones();
    phoneWatch();
    setInterval(overviewTick, OVERVIEW_EVERY_MS);
  }, (e) => {
    byId('body').replaceChildren(h('div', { class: 'mainarea' }, note('red', 'Could not start: ', errorText(e))));
  });
}

// The page's state and parts by name, for the web view's console and for end-to-end tests that
// run scripts in the page (the commands and the job poll's pause are there already: `invoke`,
// `sleep`).
Object.assign(window, {
  S, PH, FF, RP, MAIL_RE,
  boot, refresh, render, renderShell, go, toast, overviewTick, jobRunning,
  h, data, sysText, icon, macWords, size, num, when, timeOf, duration, ordinal, hoursWord, pct, defaultFolder,
  runningCard, lastResultNote, fileRow, daysCard, updateRow,
});

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watchForEmail);
else watchForEmail();
boot();

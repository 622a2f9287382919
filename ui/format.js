// Formatters (United States English): sizes, counts, times, dates and durations.
export const SECOND = 1000;

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October',
  'November', 'December'];

export const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const DAY_MS = 86400 * SECOND;

// The program writes its figures by the same rule (halves round up), so a message beside a figure
// of the page's never names the same bytes twice in two ways.
function rounded(bytes, step, decimals, unit) { return (Math.round(bytes / step) / 10 ** decimals).toFixed(decimals) + unit; }

export function size(bytes) {
  if (bytes == null) return '...';
  const b = Number(bytes);
  if (b === 0) return '0 bytes';  // never rounded up: "1 KB" would tell of a file that is not there
  if (b >= 1e12) return rounded(b, 1e10, 2, ' TB');
  if (b >= 1e10) return rounded(b, 1e9, 0, ' GB');
  if (b >= 1e9) return rounded(b, 1e8, 1, ' GB');
  if (b >= 1e6) return rounded(b, 1e6, 0, ' MB');
  return Math.max(1, Math.round(b / 1e3)) + ' KB';
}

export function num(n) { return Math.trunc(Number(n) || 0).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ','); }
export function pad2(n) { return String(n).padStart(2, '0'); }

export function timeOf(date) {
  const hour = date.getHours();
  return (hour % 12 || 12) + ':' + pad2(date.getMinutes()) + (hour < 12 ? ' AM' : ' PM');
}

function startOfDay(date) { return new Date(date.getFullYear(), date.getMonth(), date.getDate()); }
export function dayDiff(a, b) { return Math.round((startOfDay(a) - startOfDay(b)) / DAY_MS); }

export function when(secs) {
  if (!secs) return 'never';
  const date = new Date(Number(secs) * SECOND);
  const now = new Date();
  const diff = dayDiff(date, now);
  if (diff === 0) return 'Today ' + timeOf(date);
  if (diff === -1) return 'Yesterday ' + timeOf(date);
  if (diff === 1) return 'Tomorrow ' + timeOf(date);
  const year = date.getFullYear() !== now.getFullYear() ? ', ' + date.getFullYear() : '';
  return MONTHS[date.getMonth()].slice(0, 3) + ' ' + date.getDate() + year + ', ' + timeOf(date);
}

export function duration(secs) {
  const s = Number(secs) || 0;
  if (s < 60) return Math.max(1, Math.round(s)) + ' sec';
  if (s < 3600) return Math.round(s / 60) + ' min';
  return (s / 3600).toFixed(1) + ' hours';
}

export function minutesLabel(minutes) { return timeOf(new Date(2000, 0, 1, Math.floor(minutes / 60), minutes % 60)); }
export function ymd(date) { return date.getFullYear() + '-' + pad2(date.getMonth() + 1) + '-' + pad2(date.getDate()); }

export function fromYmd(text) {
  const [y, m, d] = String(text).split('-').map(Number);
  return new Date(y, m - 1, d);
}

export function shortDate(date, withYear) {
  return WEEKDAYS[date.getDay()] + ', ' + MONTHS[date.getMonth()].slice(0, 3) + ' ' + date.getDate() +
    (withYear ? ', ' + date.getFullYear() : '');
}

export function ordinal(n) {
  const tens = n % 100;
  if (tens >= 11 && tens <= 13) return n + 'th';
  return n + ({ 1: 'st', 2: 'nd', 3: 'rd' }[n % 10] || 'th');
}

export function hoursWord(n) { return n === 1 ? 'hour' : n + ' hours'; }
// "1 photo or video", "3 new photos and videos".
export function photosAndVideos(n, adjective) {
  return num(n) + ' ' + (adjective ? adjective + ' ' : '') + (Number(n) === 1 ? 'photo or video' : 'photos and videos');
}

// "December 2025" for "2025-12".
function monthName(yyyymm) {
  const [y, m] = String(yyyymm).split('-').map(Number);
  return m >= 1 && m <= 12 ? MONTHS[m - 1] + ' ' + y : String(yyyymm);
}

export function monthRange(first, last) {
  if (!first) return '';
  return !last || first === last ? monthName(first) : monthName(first) + ' to ' + monthName(last);
}

// "December 15, 2026" for "2026-12-15".
export function longDate(text) {
  const date = fromYmd(text);
  return isNaN(date) ? String(text) : MONTHS[date.getMonth()] + ' ' + date.getDate() + ', ' + date.getFullYear();
}

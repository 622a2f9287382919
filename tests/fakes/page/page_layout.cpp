/*
 * Measures the drawn page with scripts that read client rectangles. The fault script makes two
 * passes: over text nodes, for text outside its holder and words split across lines, then over the
 * elements inside each holder. Only the left and right edges are compared, with one pixel of
 * slack, so overflow at the top or bottom is not reported. Both public checks put the line counter
 * in front of their own script, because that script calls qvLines.
 */
#include "fakes/page/page_layout.h"

namespace qv::test {
namespace {

// Counts the lines a range of text takes: rects whose middles are more than half a line apart.
constexpr const char* kLineCount = R"(
  window.qvLines = window.qvLines || ((range) => {
    const tops = [];
    for (const r of range.getClientRects()) {
      if (!r.width) continue;
      const middle = (r.top + r.bottom) / 2;
      if (!tops.some((t) => Math.abs(t - middle) < r.height / 2)) tops.push(middle);
    }
    return tops.length;
  });)";

constexpr const char* kFaults = R"(
  const faults = [];
  const name = (el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
    (typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : '');
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const slack = 1;
  // The nearest box that must hold an element: a card, the scan panel, a note, the header, the menu.
  const holders = '.card, .scan, .note, #hdr, #nav, .layer .dialog';
  const words = /\S+/g;
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    if (!el || !n.nodeValue.trim() || !shown(el) || el.closest('option, select, script, style')) continue;
    const range = document.createRange();
    range.selectNodeContents(n);
    const text = n.nodeValue.trim().slice(0, 60);
    const holder = el.closest(holders);
    const box = (holder || document.documentElement).getBoundingClientRect();
    const rect = range.getBoundingClientRect();
    // A text scrolled out of sight inside its scrolling box is not out of its card.
    if (rect.width && (rect.left < box.left - slack || rect.right > box.right + slack)) {
      faults.push('text out of ' + (holder ? name(holder) : 'the window') + ': "' + text + '" in ' + name(el));
    }
    for (const m of n.nodeValue.matchAll(words)) {
      if (m[0].length < 2) continue;
      const word = document.createRange();
      word.setStart(n, m.index);
      word.setEnd(n, m.index + m[0].length);
      if (qvLines(word) > 1) faults.push('word broken: "' + m[0] + '" in ' + name(el));
    }
  }
  for (const holder of document.querySelectorAll(holders)) {
    if (!shown(holder)) continue;
    const box = holder.getBoundingClientRect();
    for (const el of holder.querySelectorAll('*')) {
      if (!shown(el) || el.closest('option')) continue;
      const r = el.getBoundingClientRect();
      if (!r.width || !r.height) continue;
      if (r.left < box.left - slack || r.right > box.right + slack) {
        faults.push(name(el) + ' out of ' + name(holder) + ' (' + Math.round(r.left) + '..' + Math.round(r.right) +
          ' in ' + Math.round(box.left) + '..' + Math.round(box.right) + ')');
      }
    }
  }
  return [...new Set(faults)];)";

}  // namespace

// The order matters: the first part defines qvLines and returns nothing, the second uses it and
// ends with the return. Repeated faults are merged by the script's Set.
nlohmann::ordered_json layout_faults(PageDriver& page) { return page.js(std::string(kLineCount) + kFaults); }

int text_lines(PageDriver& page, const std::string& selector) {
  // Lines are told apart by the middles of their rectangles. With rectangles 20 pixels high,
  // middles at 10 and 12 count as one line, while 10 and 34 count as two, so bold or smaller words
  // within a line do not add to it.
  auto lines = page.js(std::string(kLineCount) + "let most = 0; for (const el of document.querySelectorAll(" + js_text(selector) +
                       ")) { const r = document.createRange(); r.selectNodeContents(el); most = Math.max(most, qvLines(r)); }"
                       "return most;");
  return lines.is_number() ? lines.get<int>() : 0;
}

void resize_window(AppUnderTest& app, PageDriver& page, const WindowSize& size) {
  app.resize(size.width, size.height);
  // The page may be somewhat narrower than the window, so a range is accepted: for 900 any inner
  // width from 801 to 900. The old width of 1280 falls outside it, so the wait cannot end before
  // the resize has reached the page.
  page.wait_for("window.innerWidth <= " + std::to_string(size.width) + " && window.innerWidth > " +
                std::to_string(size.width - 100));
  page.js("window.scrollTo(0, 0); const main = document.querySelector('#main'); if (main) main.scrollTo(0, 0); return true;");
}

}  // namespace qv::test

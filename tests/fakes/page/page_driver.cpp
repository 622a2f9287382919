/*
 * Drives the page by sending it small scripts through AppUnderTest. The constructor waits for the
 * page to draw itself, then installs a watch that wraps window.invoke and a button finder; click,
 * has_button, calls and faults depend on these. Waiting goes through poll, which repeats an
 * expression until it is true or time runs out. A wait that fails records a test failure with the
 * page's text and throws, so the test stops there.
 */
#include "fakes/page/page_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qv::test {
namespace {

// Installed once in the page: records faults and every command call the page makes.
constexpr const char* kWatch = R"(
  if (window.qvWatch) return true;
  const watch = window.qvWatch = { faults: [], calls: [] };
  window.addEventListener('error', (e) => watch.faults.push('script error: ' + e.message));
  window.addEventListener('unhandledrejection', (e) => watch.faults.push('unhandled rejection: ' + String(e.reason)));
  document.addEventListener('securitypolicyviolation', (e) => watch.faults.push('policy: ' + e.violatedDirective));
  const consoleError = console.error.bind(console);
  console.error = (...parts) => { watch.faults.push('console: ' + parts.join(' ')); consoleError(...parts); };
  const pageInvoke = window.invoke;
  window.invoke = (name, args) => {
    watch.calls.push({ name, args: args || {}, at: Date.now() });
    return pageInvoke(name, args).catch((e) => {
      const text = String(e);
      if (/^invalid args/.test(text) || /^Command .* not (found|allowed)/.test(text))
        watch.faults.push('refused ' + name + ': ' + text);
      throw e;
    });
  };
  return true;)";

// Finds a button by its words: window.qvButton(label, selector).
constexpr const char* kFindButton = R"(
  window.qvButton = (label, within) => {
    const box = document.querySelector(within);
    if (!box) return null;
    return [...box.querySelectorAll('button')].find((b) => b.textContent.replace(/\s+/g, ' ').trim() === label) || null;
  };)";

}  // namespace

// A JSON string is also a script literal, so quotes and backslashes in labels or selectors cannot
// end it early: say "hi" becomes "say \"hi\"".
std::string js_text(const std::string& text) { return nlohmann::ordered_json(text).dump(); }

PageDriver::PageDriver(AppUnderTest& app) : app_(app) { install_watch(); }

void PageDriver::install_watch() {
  // The watch wraps the page's own invoke, so that function must exist first. Calls made before
  // the wrapping are not in the record.
  wait_for("typeof invoke === 'function' && document.querySelector('#body').childElementCount > 0");
  js(kWatch);
  js(std::string(kFindButton) + "return true;");
}

nlohmann::ordered_json PageDriver::js(const std::string& body) { return app_.run_js(body); }

bool PageDriver::poll(const std::string& expression, int limit_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < until) {
    // Timers that are due run before the expression is read, so their effects can already count in
    // this round. The double negation makes any truthy value a plain true, the one answer accepted
    // here.
    if (js("qvTestTimers.runDue(); return !!(" + expression + ");") == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return false;
}

void PageDriver::wait_for(const std::string& expression, int limit_ms) {
  if (poll(expression, limit_ms)) return;
  ADD_FAILURE() << "never true: " << expression << "\nthe page shows:\n" << text("body");
  throw std::runtime_error("the page never showed what the test waited for");
}

void PageDriver::run_page_timers() { js("qvTestTimers.runAll(); return true;"); }

void PageDriver::click(const std::string& label, const std::string& within) {
  // Found and clicked in one step, waiting like a user for the button to show: the page may redraw
  // or disable it between two calls.
  const std::string click_it = "(() => { const b = qvButton(" + js_text(label) + ", " + js_text(within) +
                               "); if (!b || b.disabled) return false; b.click(); return true; })()";
  // The expression clicks as a side effect and is true only after a click. Since poll stops at the
  // first true, the button is clicked once however many rounds it took to appear.
  if (poll(click_it, 60000)) return;
  ADD_FAILURE() << "no button to click: " << label << " in " << within << "\nthe page shows:\n" << text("body");
  throw std::runtime_error("no button " + label);
}

void PageDriver::type(const std::string& selector, const std::string& text) {
  // Setting value from a script fires no event, so input is dispatched by hand for the page's
  // listeners. This does not wait: the box must already be there, and its old text is replaced.
  js("const box = document.querySelector(" + js_text(selector) + "); box.focus(); box.value = " + js_text(text) +
     "; box.dispatchEvent(new Event('input', { bubbles: true })); return true;");
}

std::string PageDriver::text(const std::string& selector) {
  auto value = js("const e = document.querySelector(" + js_text(selector) + "); return e ? e.innerText.trim() : '';");
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool PageDriver::has_button(const std::string& label, const std::string& within) {
  // Looks once without waiting, and also finds a disabled button, which click would not press.
  return js("return !!qvButton(" + js_text(label) + ", " + js_text(within) + ");") == true;
}

nlohmann::ordered_json PageDriver::calls(const std::string& name) {
  return js("return qvWatch.calls.filter((c) => c.name === " + js_text(name) + ");");
}

nlohmann::ordered_json PageDriver::faults() { return js("return qvWatch.faults;"); }

void PageDriver::shot(const std::string& name) {
  app_.shot(name);
}

}  // namespace qv::test

/*
 * Drives the page with short scripts and waits on its state object S or on elements, so each step
 * starts only once the previous one has shown its effect. Stubs live in the page, in
 * window.qvStubs, and stay until they are removed. The longer helpers build on the short ones:
 * keep_backup_in stubs the folder dialog, presses through the screen and closes the message, and
 * backup_from_home runs a backup before reading the history.
 */
#include "fakes/setup/setup_page.h"

namespace qv::test {

void accept_terms(PageDriver& page) {
  page.wait_for("S.ov");
  // The version comes from the program's own answer, and acceptance is skipped when none is
  // needed, so calling this twice does no harm. The refresh reloads S, which the last wait
  // examines.
  page.js("const ov = await QvShell.invoke('overview', {});"
          "if (ov.terms_needed) await QvShell.invoke('accept_terms', { version: ov.terms_version });"
          "await refresh(); return true;");
  page.wait_for("S.ov && !S.ov.terms_needed && S.gate === null");
}

void press(PageDriver& page, const std::string& selector) {
  page.js("const el = document.querySelector(" + js_text(selector) + "); if (!el) throw new Error('nothing at ' + " +
          js_text(selector) + "); el.click(); return true;");
}

bool exists(PageDriver& page, const std::string& selector) {
  return page.js("return !!document.querySelector(" + js_text(selector) + ");") == true;
}

namespace {

// Wraps the page's `invoke` once: commands named in window.qvStubs are answered there.
void install_stubs(PageDriver& page) {
  // The qvStubs object also marks that the wrapping is done. Wrapping again would empty the stubs
  // already set and nest one wrapper inside another. Only window.invoke is replaced, not the
  // QvShell.invoke property that the helpers here call.
  page.js("if (!window.qvStubs) { window.qvStubs = {}; const real = window.invoke;"
          " window.invoke = (name, args) => name in window.qvStubs ? window.qvStubs[name]() : real(name, args); }"
          " return true;");
}

}  // namespace

void stub_command(PageDriver& page, const std::string& name, const nlohmann::ordered_json& answer) {
  install_stubs(page);
  // The dumped JSON is pasted in as a JavaScript expression inside the arrow function, so every
  // call builds a fresh value that the page may change freely.
  page.js("window.qvStubs[" + js_text(name) + "] = () => Promise.resolve(" + answer.dump() + "); return true;");
}

void refuse_command(PageDriver& page, const std::string& name, const std::string& refusal) {
  install_stubs(page);
  // The promise rejects with the plain string, not with an Error object.
  page.js("window.qvStubs[" + js_text(name) + "] = () => Promise.reject(" + js_text(refusal) + "); return true;");
}

void unstub_command(PageDriver& page, const std::string& name) {
  // Without stubs there is nothing to do; otherwise the wrapper stays and the name falls through
  // to the real command again.
  page.js("if (window.qvStubs) delete window.qvStubs[" + js_text(name) + "]; return true;");
}

void stub_folder_picker(PageDriver& page, const std::optional<std::string>& path) {
  stub_command(page, "pick_folder", path ? nlohmann::ordered_json(*path) : nlohmann::ordered_json(nullptr));
}

void fix_page_clock(PageDriver& page, int64_t unix_millis) {
  // The real Date is saved once, so a second call moves the fixed time instead of extending the
  // class made by the first. Dates built from arguments still work as usual; only "now" is fixed.
  page.js("window.RealDate = window.RealDate || Date; const fixed = " + std::to_string(unix_millis) + R"(;
      window.Date = class extends window.RealDate {
        constructor(...a) { if (a.length) super(...a); else super(fixed); }
        static now() { return fixed; }
      };
      return true;)");
}

void dismiss_message(PageDriver& page, const std::string& containing) {
  // Every text includes the empty string, so an empty argument waits for any dialog at all.
  page.wait_for("[...document.querySelectorAll('.layer')].some((d) => d.textContent.includes(" + js_text(containing) +
                "))");
  page.js("for (const layer of document.querySelectorAll('.layer')) layer.querySelector('button.main').click(); return true;");
}

nlohmann::ordered_json stored_settings(PageDriver& page) {
  return page.js("return (await QvShell.invoke('overview', {})).settings;");
}

// The order matters: the drives and clouds must have loaded before the picker is pressed, the
// picker must be stubbed before that press, and the name is typed once the button is enabled.
// Waiting for the stored root ensures that the choice has arrived before leaving the screen. The
// picker stub stays in force afterwards.
void keep_backup_in(PageDriver& page, const std::filesystem::path& folder, const std::string& name) {
  page.click("Where it is kept", "#nav");
  page.wait_for("S.drives && S.clouds");
  stub_folder_picker(page, folder.string());
  press(page, "#pick-drive-folder");
  page.wait_for("document.querySelector('#use-dest') && !document.querySelector('#use-dest').disabled");
  page.type("#newfolder", name);
  press(page, "#use-dest");
  dismiss_message(page, "");
  page.wait_for("S.ov.settings.dest.root === " + js_text(folder.string()));
  page.click("Home", "#nav");
}

std::string run_backup_from_home(PageDriver& page) {
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('Backup finished.')");
  // The text is read before OK removes the note. Waiting for the note to vanish keeps a following
  // run from taking this old result for its own.
  std::string told = page.text(".note.result");
  page.click("OK", ".note.result");
  page.wait_for("!document.querySelector('.note.result')");
  return told;
}

nlohmann::ordered_json backup_from_home(PageDriver& page) {
  run_backup_from_home(page);
  return page.js("return (await QvShell.invoke('history'))[0]");
}

}  // namespace qv::test

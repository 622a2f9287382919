#include "fakes/setup/setup_page.h"

namespace qv::test {

void accept_terms(PageDriver& page) {
  page.wait_for("S.ov");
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

void stub_folder_picker(PageDriver& page, const std::optional<std::string>& path) {
  page.js("window.pickerAnswer = " + (path ? js_text(*path) : std::string("null")) +
          "; if (!window.realInvoke) { window.realInvoke = window.invoke;"
          " window.invoke = (name, args) => name === 'pick_folder' ? Promise.resolve(window.pickerAnswer)"
          " : window.realInvoke(name, args); } return true;");
}

void fix_page_clock(PageDriver& page, int64_t unix_millis) {
  page.js("window.RealDate = window.RealDate || Date; const fixed = " + std::to_string(unix_millis) + R"(;
      window.Date = class extends window.RealDate {
        constructor(...a) { if (a.length) super(...a); else super(fixed); }
        static now() { return fixed; }
      };
      return true;)");
}

void dismiss_message(PageDriver& page, const std::string& containing) {
  page.wait_for("[...document.querySelectorAll('.layer')].some((d) => d.textContent.includes(" + js_text(containing) +
                "))");
  page.js("for (const layer of document.querySelectorAll('.layer')) layer.querySelector('button.main').click(); return true;");
}

nlohmann::ordered_json stored_settings(PageDriver& page) {
  return page.js("return (await QvShell.invoke('overview', {})).settings;");
}

}  // namespace qv::test

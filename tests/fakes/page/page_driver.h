#pragma once
// Drives the page of a running AppUnderTest like a user: waits for what shows, clicks buttons by
// their words, types. It also watches the page for faults: script errors, console errors,
// content-policy violations, and calls refused as unknown or with bad arguments.
//
//   qv::test::PageDriver page(app);
//   page.wait_for("document.querySelector('#hero')");
//   page.click("Back up now");
//   EXPECT_EQ(page.faults(), nlohmann::ordered_json::array());
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/shell/app_under_test.h"

namespace qv::test {

class PageDriver {
 public:
  explicit PageDriver(AppUnderTest& app);

  // The value of a script run in the page (see AppUnderTest::run_js).
  nlohmann::ordered_json js(const std::string& body);
  // Waits until the expression is truthy; fails with the page's text when it never is. While it
  // waits, the page's long timers (its polls) fire when they are due, and only then.
  void wait_for(const std::string& expression, int limit_ms = 60000);
  // Fires every long timer of the page now (the overview and phone polls), due or not.
  void run_page_timers();
  // Clicks the button whose words are exactly label (the first, or the one inside the element
  // the selector finds) once it shows and is enabled; fails when it never does.
  void click(const std::string& label, const std::string& within = "body");
  // Types text into the input box like a user (sets the value, fires input).
  void type(const std::string& selector, const std::string& text);
  // The visible text of the first element the selector finds, or "" when there is none.
  std::string text(const std::string& selector);
  bool has_button(const std::string& label, const std::string& within = "body");
  // The calls of one command the page made since the watch began: [{name, args, at}].
  nlohmann::ordered_json calls(const std::string& name);
  nlohmann::ordered_json faults();
  void shot(const std::string& name);

 private:
  void install_watch();
  bool poll(const std::string& expression, int limit_ms);

  AppUnderTest& app_;
};

// Quoted as a script's string literal.
std::string js_text(const std::string& text);

}  // namespace qv::test

#include <gtest/gtest.h>

#include "fakes/shell/app_under_test.h"

namespace qv {
namespace {

using test::AppUnderTest;

// A request the control socket cannot serve is answered with the reason; the program goes on.
TEST(TestControl, MalformedRequestsAreAnsweredWithAnError) {
  AppUnderTest app;
  const std::string lines[] = {
      "",
      "not json",
      "[1]",
      R"({"op": 5})",
      R"({"op": "resize", "width": "wide", "height": 300})",
      R"({"op": "eval", "script": ["return 1"]})",
      R"({"op": "screenshot", "path": {}})",
      R"({"op": "run_timer", "timer": null})",
      R"({"op": "window", "op": "close"})",
      R"({"op": "bogus"})",
      R"({"op": "eval", "script": "return () => 1"})",  // a value JSON cannot write
  };
  for (const auto& line : lines) {
    nlohmann::ordered_json answer = app.request_line(line);
    EXPECT_EQ(answer["ok"], false) << line;
    EXPECT_TRUE(answer["error"].is_string() && !answer["error"].get<std::string>().empty()) << line << " " << answer;
  }
  EXPECT_EQ(app.run_js("return 1 + 1"), 2);
  // A script's value is read as the page's messages are: a lone surrogate reads as U+FFFD.
  EXPECT_EQ(app.run_js("return { ['a\\uDFFF']: 'b\\uD800' }"), (nlohmann::ordered_json{{"a\xEF\xBF\xBD", "b\xEF\xBF\xBD"}}));
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv

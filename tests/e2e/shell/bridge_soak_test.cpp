// The real program under a page that only calls commands, many thousands of times: every call gets
// its own one answer and the window lives on. Counted, not timed: the calls go in chunks, each one
// request to the page, so no single wait covers the whole soak.
#include <gtest/gtest.h>

#include "fakes/page/page_world.h"
#include "fakes/page/sim_phones.h"
#include "fakes/shell/app_under_test.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::AppUnderTest;
using test::PageWorld;
using test::SimPhones;

constexpr int kCalls = 20000;
constexpr int kCallsPerChunk = 500;

// Defines soak.call(name): the call's outcome as {name, shape} where shape tells one command's answer
// from another's, so an answer that reached the wrong call shows. A refusal is an answer too
// (home_files refuses while there is no backup): its shape is its text.
const char* const kSoakSetup = R"(
  const shape = (v) => Array.isArray(v) ? 'list of ' + v.length : v !== null && typeof v === 'object' ? Object.keys(v).join(',') : typeof v;
  window.soak = {
    call: (name) => QvShell.invoke(name).then((v) => ({ name, shape: shape(v) }), (e) => ({ name, shape: 'refused: ' + e })),
  };
  return true;)";

// One chunk of calls; the page's own polls run too. Gives {answers, wrong: [first few wrong answers]}.
std::string chunk_script(const std::vector<std::string>& names, int first, int count, int at_once,
                         const ordered_json& expected) {
  return "const names = " + ordered_json(names).dump() + "; const expected = " + expected.dump() + R"(;
    qvTestTimers.runAll();
    let answers = 0; const wrong = [];
    const check = (outcome) => { answers++; if (outcome.shape !== expected[outcome.name] && wrong.length < 5) wrong.push(outcome); };
    for (let done = 0; done < )" + std::to_string(count) + R"(;) {
      const calls = [];
      for (let i = 0; i < )" + std::to_string(at_once) + " && done < " + std::to_string(count) + R"(; i++, done++)
        calls.push(soak.call(names[()" + std::to_string(first) + R"( + done) % names.length]).then(check));
      await Promise.all(calls);
    }
    return { answers, wrong };)";
}

// Each command's answer shape, from one call of each.
ordered_json shapes_of(AppUnderTest& app, const std::vector<std::string>& names) {
  ordered_json shapes = ordered_json::object();
  for (const auto& name : names) {
    shapes[name] = app.run_js("return (await soak.call(" + ordered_json(name).dump() + ")).shape;");
  }
  return shapes;
}

void soak(AppUnderTest& app, const std::vector<std::string>& names, int at_once) {
  ASSERT_EQ(app.run_js(kSoakSetup), true);
  const ordered_json expected = shapes_of(app, names);
  int answered = 0;
  for (int first = 0; first < kCalls; first += kCallsPerChunk) {
    ordered_json chunk = app.run_js(chunk_script(names, first, kCallsPerChunk, at_once, expected));
    ASSERT_EQ(chunk["wrong"], ordered_json::array()) << "calls " << first << " on";
    ASSERT_EQ(chunk["answers"], kCallsPerChunk) << "calls " << first << " on";
    answered += chunk["answers"].get<int>();
  }
  EXPECT_EQ(answered, kCalls);
  EXPECT_EQ(app.run_js("return await QvShell.invoke('plugin:window|title')"), "Quorvale Backup");
  EXPECT_EQ(app.close(), 0);
}

TEST(ShellBridgeSoak, FiftyCallsAtATimeWithAPhonePluggedIn) {
  PageWorld world;
  world.write_settings();
  SimPhones phones;
  phones.plug("ann", {{"name", "Ann's iPhone"}, {"product", "iPhone"}}, {{"DCIM/100APPLE/IMG_0001.JPG", "jpeg"}});
  AppUnderTest app(test::merged_env(world.env(), phones.env()));
  // The phone is listed before the soak begins, so every phones answer lists it.
  bool listed = false;
  for (int tries = 0; tries < 12 && !listed; tries++) {
    listed = app.run_js(R"(
        for (let tries = 0; tries < 50; tries++) {
          if ((await QvShell.invoke('phones')).length === 1) return true;
          await qvTestTimers.after(100);
        }
        return false;)") == true;
  }
  ASSERT_TRUE(listed);
  soak(app, {"overview", "job_status", "history", "drives", "home_files", "phones", "terms_info"}, 50);
}

TEST(ShellBridgeSoak, LargeAnswersOneAfterAnother) {
  PageWorld world;
  world.write_settings();
  AppUnderTest app(world.env());
  soak(app, {"terms_info", "overview"}, 1);
}

}  // namespace
}  // namespace qv

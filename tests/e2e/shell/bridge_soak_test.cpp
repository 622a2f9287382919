// The real program under a page that only calls commands, many thousands of times: every call gets
// its own one answer and the window lives on. Counted, not timed: the calls go in chunks that run
// in the page while the test reads how many answers came, so a wait lasts only as long as the
// answers stop coming, however slow each one is (a sanitizer build is many times slower).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/common/eventually.h"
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

// Starts one chunk of calls in the page; the page's own polls run too. Its state is window.soakChunk:
// {answers, wrong: [first few wrong answers], done}.
std::string chunk_script(const std::vector<std::string>& names, int first, int count, int at_once,
                         const ordered_json& expected) {
  return "const names = " + ordered_json(names).dump() + "; const expected = " + expected.dump() + R"(;
    qvTestTimers.runAll();
    const chunk = window.soakChunk = { answers: 0, wrong: [], done: false };
    const check = (outcome) => { chunk.answers++; if (outcome.shape !== expected[outcome.name] && chunk.wrong.length < 5) chunk.wrong.push(outcome); };
    (async () => {
      for (let done = 0; done < )" + std::to_string(count) + R"(;) {
        const calls = [];
        for (let i = 0; i < )" + std::to_string(at_once) + " && done < " + std::to_string(count) + R"(; i++, done++)
          calls.push(soak.call(names[()" + std::to_string(first) + R"( + done) % names.length]).then(check));
        await Promise.all(calls);
      }
    })().catch((e) => chunk.wrong.push(String(e))).finally(() => { chunk.done = true; });
    return true;)";
}

// The chunk's state once it is done. It fails only when no answer came for the patience limit.
ordered_json chunk_when_done(AppUnderTest& app) {
  using Clock = std::chrono::steady_clock;
  ordered_json chunk = app.run_js("return soakChunk;");
  auto moved = Clock::now();
  for (int answers = chunk["answers"]; chunk["done"] != true; chunk = app.run_js("return soakChunk;")) {
    if (chunk["answers"] != answers) {
      answers = chunk["answers"];
      moved = Clock::now();
    } else if (Clock::now() - moved > test::kPatienceLimit) {
      ADD_FAILURE() << "no answer came for " << test::kPatienceLimit.count() << " s after " << answers;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return chunk;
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
    ASSERT_EQ(app.run_js(chunk_script(names, first, kCallsPerChunk, at_once, expected)), true);
    const ordered_json chunk = chunk_when_done(app);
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

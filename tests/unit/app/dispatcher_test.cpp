#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include "commands/command_runner.h"
#include "commands/command_table.h"
#include "app/settings.h"
#include "fakes/app/command_harness.h"
#include "fakes/app/test_home.h"

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;
using test::CommandHarness;

TEST(Dispatcher, NamesMatchExactlyWithCase) {
  CommandHarness commands;
  for (const char* name : {"Job_status", "JOB_STATUS", "job_status ", "jobstatus", ""}) {
    const auto reply = commands.call(name);
    EXPECT_FALSE(reply.found) << name;
    EXPECT_EQ(reply.refusal(), std::string("Command ") + name + " not found");
  }
  EXPECT_TRUE(commands.call("job_status").found);
}

TEST(Dispatcher, TableNamesAreUnique) {
  const auto table = command_table();
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].name, table[j].name);
}

// Each call is ill-typed; the refusal names the parameter and the command, and nothing is written.
TEST(Dispatcher, IllTypedArgumentsAreRefusedBeforeTheBodyRuns) {
  test::TestHome home;
  CommandHarness commands;
  struct Case {
    const char* command;
    ojson args;
    const char* refusal_start;
  };
  const std::vector<Case> cases{
      {"pause_job", {{"on", "yes"}}, "invalid args `on` for command `pause_job`: "},
      {"pause_job", {{"on", nullptr}}, "invalid args `on` for command `pause_job`: "},
      {"pause_job", {{"On", true}}, "invalid args `on` for command `pause_job`: missing value"},
      {"accept_terms", {{"version", -1}}, "invalid args `version` for command `accept_terms`: "},
      {"accept_terms", {{"version", 1.5}}, "invalid args `version` for command `accept_terms`: "},
      {"accept_terms", {{"version", 4294967296}}, "invalid args `version` for command `accept_terms`: "},
      {"accept_terms", {{"version", "3"}}, "invalid args `version` for command `accept_terms`: "},
      {"open_folder", {{"path", 5}}, "invalid args `path` for command `open_folder`: "},
      {"open_store", {{"app", ojson::array()}}, "invalid args `app` for command `open_store`: "},
      {"save_settings", {{"settings", {{"month_day", 300}}}}, "invalid args `settings` for command `save_settings`: "},
      {"save_settings", {{"settings", {{"days", nullptr}}}}, "invalid args `settings` for command `save_settings`: "},
      {"save_settings", {{"settings", "all"}}, "invalid args `settings` for command `save_settings`: "},
      {"save_settings", ojson::array(), "invalid args `settings` for command `save_settings`: "},
  };
  for (const auto& c : cases) {
    const auto reply = commands.call(c.command, c.args);
    EXPECT_TRUE(reply.answered) << c.command << " " << c.args.dump();
    EXPECT_FALSE(reply.ok) << c.command << " " << c.args.dump();
    EXPECT_TRUE(reply.refusal().starts_with(c.refusal_start)) << reply.refusal();
  }
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
  EXPECT_FALSE(commands.state().progress->value.paused);
  EXPECT_EQ(commands.state().progress->value.moved_at, 0);
}

TEST(Dispatcher, UnknownArgumentsAreIgnored) {
  CommandHarness commands;
  EXPECT_TRUE(commands.call("job_status", {{"verbose", true}}).ok);
}

// What the bridge needs of every entry, shown with entries of the test's own.
struct Captured {
  std::promise<std::pair<bool, ojson>> outcome;
  std::atomic<int> answers{0};
};

CommandMessage message_to(const std::shared_ptr<Captured>& captured, ojson args = ojson::object()) {
  CommandMessage message;
  message.name = "probe";
  message.args = std::move(args);
  message.resolve = [captured](bool ok, ojson value) {
    if (captured->answers++ == 0) captured->outcome.set_value({ok, std::move(value)});
  };
  return message;
}

TEST(CommandRunner, ABodyThatThrowsBecomesOneRefusal) {
  for (const Runs runs : {Runs::window, Runs::task}) {
    static CommandEntry entry;
    entry = {"probe", runs, {}, [](const Arguments&, AppState&) -> Outcome { throw std::runtime_error("disk on fire"); }};
    auto captured = std::make_shared<Captured>();
    auto state = new_app_state();
    run_command_entry(entry, state, message_to(captured));
    auto future = captured->outcome.get_future();
    ASSERT_EQ(future.wait_for(test::kPatienceLimit), std::future_status::ready);
    const auto [ok, value] = future.get();
    EXPECT_FALSE(ok);
    EXPECT_NE(value.get<std::string>().find("disk on fire"), std::string::npos);
    EXPECT_EQ(captured->answers.load(), 1);
  }
}

TEST(CommandRunner, TaskCommandsReturnAtOnceAndRunOffTheCallingThread) {
  static CommandEntry entry{"probe", Runs::task, {{"name", ParamKind::text}}, nullptr};
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  static std::thread::id body_thread;
  entry.body = [released](const Arguments& args, AppState&) {
    body_thread = std::this_thread::get_id();
    released.wait();
    return Outcome::answer("hello " + args.text("name"));
  };
  auto captured = std::make_shared<Captured>();
  auto state = new_app_state();
  run_command_entry(entry, state, message_to(captured, {{"name", "Ann"}}));
  auto future = captured->outcome.get_future();
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "the body is still waiting";
  release->set_value();
  ASSERT_EQ(future.wait_for(test::kPatienceLimit), std::future_status::ready);
  EXPECT_EQ(future.get(), std::make_pair(true, ojson("hello Ann")));
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST(CommandRunner, TaskCommandsInFlightTogetherDoNotWaitForEachOther) {
  // Each body waits until both have started: they can only finish when they run at the same time.
  static std::latch both_started(2);
  static CommandEntry entry{"probe", Runs::task, {{"n", ParamKind::u32}}, [](const Arguments& args, AppState&) {
                              both_started.arrive_and_wait();
                              return Outcome::answer(args.u32("n"));
                            }};
  auto first = std::make_shared<Captured>();
  auto second = std::make_shared<Captured>();
  auto state = new_app_state();
  run_command_entry(entry, state, message_to(first, {{"n", 1}}));
  run_command_entry(entry, state, message_to(second, {{"n", 2}}));
  auto a = first->outcome.get_future();
  auto b = second->outcome.get_future();
  ASSERT_EQ(a.wait_for(test::kPatienceLimit), std::future_status::ready);
  ASSERT_EQ(b.wait_for(test::kPatienceLimit), std::future_status::ready);
  EXPECT_EQ(a.get().second, 1);
  EXPECT_EQ(b.get().second, 2);
}

TEST(CommandRunner, OptionalTextTakesAStringOrNull) {
  static CommandEntry entry{"probe", Runs::window, {{"start", ParamKind::optional_text}},
                            [](const Arguments& args, AppState&) {
                              const auto& start = args.optional_text("start");
                              return Outcome::answer(start ? ojson(*start) : ojson(nullptr));
                            }};
  const std::vector<std::pair<ojson, ojson>> cases{
      {{{"start", "/Users/ann"}}, "/Users/ann"},
      {{{"start", nullptr}}, nullptr},
      {{{"start", 3}}, "invalid args `start` for command `probe`: expected a string or null, found the number 3"},
      {ojson::object(), "invalid args `start` for command `probe`: missing value"},
  };
  auto state = new_app_state();
  for (const auto& [args, expected] : cases) {
    auto captured = std::make_shared<Captured>();
    run_command_entry(entry, state, message_to(captured, args));
    EXPECT_EQ(captured->outcome.get_future().get().second, expected) << args.dump();
  }
}

TEST(CommandRunner, AnAnswerThatCannotBeWrittenAsJsonIsRefused) {
  static CommandEntry entry{"probe", Runs::window, {},
                            [](const Arguments&, AppState&) { return Outcome::answer(std::string("bad \xFF byte")); }};
  auto captured = std::make_shared<Captured>();
  auto state = new_app_state();
  run_command_entry(entry, state, message_to(captured));
  const auto [ok, value] = captured->outcome.get_future().get();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(value.is_string());
}

}  // namespace
}  // namespace qv

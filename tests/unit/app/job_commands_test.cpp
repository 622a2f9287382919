#include <gtest/gtest.h>

#include "common/local_time.h"
#include "fakes/app/command_harness.h"

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;
using test::CommandHarness;

void start_fake_job(AppState& state) {
  std::lock_guard hold(state.job->mutex);
  state.job->value.running = true;
  state.job->value.kind = "backup";
  state.job->value.phase = "Checking space";
  state.job->value.started = 1'700'000'000;
}

TEST(JobStatus, BeforeAnyJobAnswersDefaults) {
  CommandHarness commands;
  const auto reply = commands.call("job_status");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value.dump(),
            R"({"job":{"running":false,"kind":"","phase":"","phone_key":"","started":0,"est_bytes":0,"est_files":0,"error":null,)"
            R"("result":null,"folder":""},"progress":{"title":"","done":0,"total":0,"bytes":false,"errors":[],"paused":false,)"
            R"("current":"","moved_at":0}})");
}

TEST(JobStatus, AnswersOnlyTheFirstFiveErrorsInOrder) {
  CommandHarness commands;
  for (int i = 1; i <= 7; ++i) commands.state().progress->value.errors.push_back("problem " + std::to_string(i));
  commands.state().job->value.result = ojson{{"files", 3}};
  const auto reply = commands.call("job_status");
  EXPECT_EQ(reply.value["progress"]["errors"],
            ojson({"problem 1", "problem 2", "problem 3", "problem 4", "problem 5"}));
  EXPECT_EQ(reply.value["job"]["result"], ojson({{"files", 3}}));
  EXPECT_EQ(commands.state().progress->value.errors.size(), 7u) << "the record itself keeps every error";
}

TEST(PauseJob, PausesOnlyARunningJobAndAlwaysNotesTheMoment) {
  CommandHarness commands;
  const int64_t before = now_millis();
  ASSERT_TRUE(commands.call("pause_job", {{"on", true}}).ok);
  EXPECT_FALSE(commands.state().progress->value.paused) << "no job runs";
  EXPECT_GE(commands.state().progress->value.moved_at, before);

  start_fake_job(commands.state());
  ASSERT_TRUE(commands.call("pause_job", {{"on", true}}).ok);
  EXPECT_TRUE(commands.state().progress->value.paused);
  ASSERT_TRUE(commands.call("pause_job", {{"on", false}}).ok);
  EXPECT_FALSE(commands.state().progress->value.paused);
}

TEST(PauseJob, WithoutOnIsRefusedAndChangesNothing) {
  CommandHarness commands;
  start_fake_job(commands.state());
  const auto reply = commands.call("pause_job", ojson::object());
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.refusal(), "invalid args `on` for command `pause_job`: missing value");
  EXPECT_FALSE(commands.state().progress->value.paused);
  EXPECT_EQ(commands.state().progress->value.moved_at, 0);
}

TEST(ClearJob, WhileRunningChangesNothing) {
  CommandHarness commands;
  start_fake_job(commands.state());
  const auto reply = commands.call("clear_job");
  ASSERT_TRUE(reply.ok);
  EXPECT_TRUE(reply.value.is_null());
  EXPECT_TRUE(commands.state().job->value.running);
  EXPECT_EQ(commands.state().job->value.kind, "backup");
}

TEST(ClearJob, AfterAFailedJobResetsTheJobButKeepsTheProgress) {
  CommandHarness commands;
  commands.state().job->value.kind = "restore";
  commands.state().job->value.error = "The drive went away.";
  commands.state().progress->value.done = 42;
  ASSERT_TRUE(commands.call("clear_job").ok);
  const auto status = commands.call("job_status").value;
  EXPECT_EQ(status["job"]["kind"], "");
  EXPECT_TRUE(status["job"]["error"].is_null());
  EXPECT_EQ(status["progress"]["done"], 42);
}

}  // namespace
}  // namespace qv

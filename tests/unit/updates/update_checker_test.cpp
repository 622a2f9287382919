/*
 * Drives the update checker from manifest to restart against a fake site that supplies the
 * archive, the clock, the sleeps and the restart. A typical test publishes a version, builds a
 * checker from the site's environment, runs a check with the shared job, and compares the status,
 * the program's bytes and the number of restarts. The status, the job's running flag and the
 * process-wide update_installing flag tie the steps together. Later tests go through the command
 * interface and the process-wide checker, and the last ones cover the terms of use, which a check
 * asks for before the manifest.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "app/flags.h"
#include "app/terms.h"
#include "fakes/app/command_harness.h"
#include "fakes/app/test_home.h"
#include "fakes/updates/update_site.h"
#include "updates/update_checker.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

class UpdateCheck : public ::testing::Test {
 protected:
  // An install sets this flag for the whole process, so without the reset the next test could
  // begin with it already set.
  void TearDown() override { update_installing.store(false); }

  test::TestHome home;
  test::UpdateSite site;
  SharedJob job = new_job();

  // Takes the job's mutex because one test changes the flag while a check runs on another thread.
  void set_job_running(bool running) {
    std::lock_guard lock(job->mutex);
    job->value.running = running;
  }
};

TEST_F(UpdateCheck, NoNewerVersionIsCurrentWithTheTimeOfTheAnswer) {
  site.publish_signed("0.1.2");
  UpdateChecker checker(site.environment());
  checker.check_for_update(job);
  EXPECT_EQ(checker.status(), (UpdateStatus{"current", "", "", test::update_test_now}));
  EXPECT_EQ(site.program_bytes(), "old program");
  EXPECT_EQ(site.restarts(), 0);
}

TEST_F(UpdateCheck, ANewerVersionIsInstalledAndTheProgramRestarts) {
  site.publish_signed("0.1.3", "program 0.1.3");
  auto env = site.environment();
  UpdateChecker checker(env);
  std::optional<UpdateStatus> at_restart;
  bool jobs_refused_at_restart = false;
  // The updater is held by shared pointer, so a hook set after the checker was built still reaches
  // it. The hook notes the status and the flag at the moment of the restart, when jobs must still
  // be refused.
  env.updater->set_restart_hook([&] {
    at_restart = checker.status();
    jobs_refused_at_restart = update_installing.load();
  });
  checker.check_for_update(job);
  EXPECT_EQ(site.program_bytes(), "program 0.1.3");
  ASSERT_TRUE(at_restart);
  EXPECT_EQ(*at_restart, (UpdateStatus{"installing", "0.1.3", "", test::update_test_now}));
  EXPECT_TRUE(jobs_refused_at_restart);
  EXPECT_TRUE(site.sleeps().empty());
}

TEST_F(UpdateCheck, ARestartThatCannotHappenIsAnErrorAndJobsMayStart) {
  // Without a hook the program executes itself again; the "program" here is no executable.
  site.publish_signed("0.1.3", "program 0.1.3");
  auto env = site.environment();
  env.updater->set_restart_hook(nullptr);
  UpdateChecker checker(env);
  checker.check_for_update(job);
  // The failed restart does not take the install back: the new program stays on disk although the
  // status is an error.
  EXPECT_EQ(site.program_bytes(), "program 0.1.3");
  EXPECT_EQ(checker.status().state, "error");
  EXPECT_TRUE(checker.status().message.starts_with("Could not restart after installing version 0.1.3: "))
      << checker.status().message;
  EXPECT_FALSE(update_installing.load());
}

TEST_F(UpdateCheck, ABadSignatureIsAnErrorAndJobsMayStartAtOnce) {
  // A signer other than the site's own, so the signature is well formed but made with a key the
  // updater does not hold.
  test::MinisignSigner stranger;
  const std::string archive = "not what the maker signed";
  site.publish("0.1.3", archive, stranger.sign(archive));
  UpdateChecker checker(site.environment());
  checker.check_for_update(job);
  const auto status = checker.status();
  EXPECT_EQ(status.state, "error");
  // On an error the version field stays empty; the version is named in the message alone.
  EXPECT_EQ(status.version, "");
  EXPECT_TRUE(status.message.starts_with("Could not install version 0.1.3: ")) << status.message;
  EXPECT_FALSE(update_installing.load());
  EXPECT_EQ(site.program_bytes(), "old program");
  EXPECT_EQ(site.restarts(), 0);
}

// The signature must name the version the manifest offers (and the archive's name): a genuinely
// signed older archive offered as a newer version would roll the program back.
TEST_F(UpdateCheck, ASignedArchiveOfferedAsAnotherVersionIsRefused) {
  const std::string archive = test::UpdateSite::archive_of("program 0.0.9");
  struct Case {
    const char* name;
    std::string signature;
    std::string reason;
  };
  // Every archive here is signed with the site's own key, so the refusal has to come from the
  // signed comment. In the last case that comment holds the right version 9.9.9 as well as 0.0.9,
  // so finding one match is not enough.
  for (const Case& c : std::vector<Case>{
           {"older version", site.sign_for("0.0.9", archive), "The update's signature is for version 0.0.9, not 9.9.9."},
           {"other archive", site.sign_for("9.9.9", archive, "quorvale-backup-0.0.9.tar"),
            "The update's signature is for another archive than update.tar."},
           {"no version", site.signer().sign(archive), "The update's signature names no version."},
           {"version twice",
            site.signer().sign(archive, true, "file:update.tar\tversion:9.9.9\tversion:0.0.9"),
            "The update's signed comment gives a value twice."},
       }) {
    site.publish("9.9.9", archive, c.signature);
    UpdateChecker checker(site.environment());
    checker.check_for_update(job);
    EXPECT_EQ(checker.status(), (UpdateStatus{"error", "", "Could not install version 9.9.9: " + c.reason,
                                              test::update_test_now}))
        << c.name;
    EXPECT_EQ(site.program_bytes(), "old program") << c.name;
    EXPECT_FALSE(update_installing.load()) << c.name;
  }
  EXPECT_EQ(site.restarts(), 0);
}

// A build without a valid key asks for nothing and says so, the same at every check.
TEST_F(UpdateCheck, WithoutAValidKeyNothingIsFetchedAndTheStatusSaysSo) {
  site.publish_signed("0.1.3");
  for (const std::string& key : {std::string(), std::string(152, 'A'), std::string("not a key")}) {
    auto env = site.environment();
    UpdaterConfig config = env.updater->config();
    config.public_key = key;
    env.updater = std::make_shared<Updater>(config);
    UpdateChecker checker(env);
    // Holds before any check has run, and the time stays 0 through both checks below because no
    // manifest was ever answered.
    EXPECT_EQ(checker.status(), (UpdateStatus{"unavailable", "", cannot_install_updates_text, 0})) << key;
    for (int check = 0; check < 2; ++check) {
      checker.check_for_update(job);
      EXPECT_EQ(checker.status(), (UpdateStatus{"unavailable", "", cannot_install_updates_text, 0})) << key;
    }
  }
  // The terms need no key, so they are the one path that may show up among the requests.
  for (const std::string& path : site.server().requests()) EXPECT_EQ(path, "/backup/terms.json");
  EXPECT_EQ(site.program_bytes(), "old program");
}

// Whether updates can be installed goes with the environment, at once; the last check's time stays.
TEST_F(UpdateCheck, AnotherEnvironmentTellsAtOnceWhetherUpdatesCanBeInstalled) {
  site.publish_signed("0.1.2");
  const auto with_key = site.environment();
  UpdateChecker checker(with_key);
  EXPECT_EQ(checker.status(), UpdateStatus{});
  checker.check_for_update(job);
  auto without_key = with_key;
  UpdaterConfig config = with_key.updater->config();
  config.public_key = "";
  without_key.updater = std::make_shared<Updater>(config);
  checker.set_environment(without_key);
  // The new environment replaces the state "current" at once, but the time of the earlier check is
  // carried over.
  EXPECT_EQ(checker.status(), (UpdateStatus{"unavailable", "", cannot_install_updates_text, test::update_test_now}));
  checker.set_environment(with_key);
  // Going back to the valid key does not bring "current" back: the state is empty until another
  // check runs.
  EXPECT_EQ(checker.status(), (UpdateStatus{"", "", "", test::update_test_now}));
}

TEST_F(UpdateCheck, AManifestThatCannotBeFetchedKeepsTheLastCheckTime) {
  site.publish_signed("0.1.2");
  UpdateChecker checker(site.environment());
  checker.check_for_update(job);
  // Moves the clock an hour on, so a failed check that recorded its own time would show
  // update_test_now + 3600 instead of update_test_now.
  site.now = test::update_test_now + 3600;
  site.server().serve("/backup/mac/latest.json", test::answer_with("down", 503, "Service Unavailable"));
  checker.check_for_update(job);
  EXPECT_EQ(checker.status(),
            (UpdateStatus{"error", "", "Could not check for updates: Update manifest request failed with status: 503 "
                                       "Service Unavailable",
                          test::update_test_now}));

  // The component's text goes in unchanged, braces and all.
  site.server().serve("/backup/mac/latest.json",
                      test::answer_with(R"({"version":"1.0.{}","url":"x","signature":"AAAA"})"));
  checker.check_for_update(job);
  EXPECT_EQ(checker.status().message,
            "Could not check for updates: The update manifest's version 1.0.{} is not valid.");
}

TEST_F(UpdateCheck, AFailedDownloadNamesTheVersionAndTheStatus) {
  site.publish_signed("0.1.3");
  site.server().serve("/update.tar", test::answer_with("", 404, "Not Found"));
  UpdateChecker checker(site.environment());
  checker.check_for_update(job);
  // Unlike a failed manifest request, this one records the time, because the manifest had been
  // answered before the download failed.
  EXPECT_EQ(checker.status(),
            (UpdateStatus{"error", "",
                          "Could not download version 0.1.3: Download request failed with status: 404 Not Found",
                          test::update_test_now}));
}

TEST_F(UpdateCheck, WaitsWhileAJobRunsThenInstalls) {
  site.publish_signed("0.1.3", "program 0.1.3");
  set_job_running(true);
  UpdateChecker checker(site.environment());
  std::vector<UpdateStatus> seen;
  // Called from inside the check in place of a real wait. It asks for the status on the same
  // thread, so the checker must not hold the lock behind status() while it sleeps.
  site.on_sleep = [&](std::chrono::seconds) {
    seen.push_back(checker.status());
    // Jobs are not refused while the update waits; the flag may go up only once the running job
    // has ended.
    EXPECT_FALSE(update_installing.load());
    // The job ends during the third sleep, so the next look finds it idle: three sleeps of 20
    // seconds and no fourth.
    if (seen.size() == 3) set_job_running(false);
  };
  checker.check_for_update(job);
  EXPECT_EQ(site.sleeps(), (std::vector<std::chrono::seconds>{20s, 20s, 20s}));
  for (const auto& status : seen) EXPECT_EQ(status, (UpdateStatus{"waiting", "0.1.3", "", test::update_test_now}));
  EXPECT_EQ(site.program_bytes(), "program 0.1.3");
  EXPECT_EQ(site.restarts(), 1);
}

TEST_F(UpdateCheck, ARunningFlagLeftByAThrowIsClearedSoTheNextCheckRuns) {
  site.publish_signed("0.1.2");
  auto env = site.environment();
  bool fail = true;
  // Captures fail by reference, so the same checker gets a working clock for its second check
  // without a new environment.
  env.now_secs = [&]() -> int64_t {
    if (fail) throw std::runtime_error("clock broke");
    return test::update_test_now;
  };
  UpdateChecker checker(env);
  checker.check_for_update(job);
  EXPECT_EQ(checker.status().state, "error");
  fail = false;
  // A running flag left set by the throw would turn this check away, and the state would still be
  // "error".
  checker.check_for_update(job);
  EXPECT_EQ(checker.status().state, "current");
}

TEST_F(UpdateCheck, FirstCheckAfterTwentySecondsThenSixHoursAfterEachEnds) {
  site.publish_signed("0.1.2");
  UpdateChecker checker(site.environment());
  // Thrown out of the sleep to leave a loop that does not end by itself; run_loop has to let it
  // through.
  struct Stop {};
  std::vector<std::string> events;
  // Notes the event before it throws, so the third sleep is listed too. The trace is 20 seconds
  // with 0 requests, then 6 x 3600 = 21600 seconds after 2 requests, and the same again after 4.
  site.on_sleep = [&](std::chrono::seconds duration) {
    events.push_back("sleep " + std::to_string(duration.count()) + " after " +
                     std::to_string(site.server().requests().size()) + " requests");
    if (events.size() == 3) throw Stop{};
  };
  EXPECT_THROW(checker.run_loop(job), Stop);
  // Each check asks for the terms and then the manifest.
  EXPECT_EQ(events, (std::vector<std::string>{"sleep 20 after 0 requests", "sleep 21600 after 2 requests",
                                               "sleep 21600 after 4 requests"}));
}

TEST_F(UpdateCheck, CheckUpdatesNowAnswersAtOnceWhileACheckWaitsForAJob) {
  site.publish_signed("0.1.3", "program 0.1.3");
  set_job_running(true);
  std::promise<void> waiting;
  std::promise<void> release;
  auto released = release.get_future().share();
  bool first = true;
  site.on_sleep = [&](std::chrono::seconds) {
    // A promise can be set only once; a second set_value would throw if the check slept again.
    if (first) waiting.set_value();
    first = false;
    released.wait();
  };
  // The command uses the process-wide checker, so its environment is saved here and put back at
  // the end, before the site it refers to is gone.
  const auto previous = update_checker().environment();
  update_checker().set_environment(site.environment());

  test::CommandHarness commands;
  std::thread periodic([&] { check_for_update(job); });
  // Waits until the periodic check is inside its sleep; a command sent earlier could find no check
  // running and start one itself.
  waiting.get_future().wait();
  const auto reply = commands.call("check_updates_now");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, (nlohmann::ordered_json{
                             {"state", "waiting"}, {"version", "0.1.3"}, {"message", ""}, {"checked_at", test::update_test_now}}));

  // The job has to end before the sleep is released, so that the check finds it idle when it looks
  // again.
  set_job_running(false);
  release.set_value();
  // Joined before the environment is put back, since the thread still uses the site and the locals
  // captured by reference.
  periodic.join();
  EXPECT_EQ(site.restarts(), 1);
  update_checker().set_environment(previous);
}

TEST_F(UpdateCheck, CheckUpdatesNowAnswersCurrentWhenThereIsNoUpdate) {
  site.publish_signed("0.1.2");
  const auto previous = update_checker().environment();
  update_checker().set_environment(site.environment());
  test::CommandHarness commands;
  // With no other check under way the command runs one to its end, so the reply holds the finished
  // result and its time.
  const auto reply = commands.call("check_updates_now");
  update_checker().set_environment(previous);
  EXPECT_EQ(reply.value, (nlohmann::ordered_json{
                             {"state", "current"}, {"version", ""}, {"message", ""}, {"checked_at", test::update_test_now}}));
}

// The terms of use published on the site, fetched before each update check.
class PublishedTerms : public UpdateCheck {
 protected:
  // The version goes in without quotes and so becomes a JSON number. The uneven spaces and line
  // breaks matter: text parsed and written out again would differ from what was served.
  static std::string terms_text(const std::string& version, const std::string& title, const std::string& heading) {
    return "{ \"version\": " + version + ", \"updated\": \"2027-01-01\",\n  \"title\": \"" + title +
           "\", \"intro\": \"\",\n  \"sections\": [ { \"heading\": \"" + heading + "\", \"paras\": [\"Text.\"] } ] }\n";
  }
};

TEST_F(PublishedTerms, OnlyACompleteNewerEditionIsStoredByteForByte) {
  site.publish_signed("0.1.2");
  const std::string newer = terms_text("4", "Terms, edition 4", "1. One");
  struct Case {
    const char* name;
    test::HttpRoute route;
    bool stored;
  };
  // The long case only adds 262,144 spaces, which JSON allows after the value, so its size is what
  // gets it refused. The complete edition comes last because the checks after the loop read the
  // file it stores.
  for (const Case& c : std::vector<Case>{
           {"same version", test::answer_with(terms_text("3", "Terms", "1. One")), false},
           {"empty heading", test::answer_with(terms_text("4", "Terms", "")), false},
           {"empty title", test::answer_with(terms_text("4", "", "1. One")), false},
           {"version 0", test::answer_with(terms_text("0", "Terms", "1. One")), false},
           {"404", test::answer_with(newer, 404, "Not Found"), false},
           {"too long", test::answer_with(newer + std::string(262'144, ' ')), false},
           {"not UTF-8", test::answer_with(terms_text("4", "Terms \xff", "1. One")), false},
           {"complete and newer", test::answer_with(newer), true},
       }) {
    // Each case starts with no stored terms, so a file found afterwards was written by this very
    // check.
    std::filesystem::remove(terms_path());
    site.server().serve("/backup/terms.json", c.route);
    UpdateChecker checker(site.environment());
    checker.check_for_update(job);
    EXPECT_EQ(std::filesystem::exists(terms_path()), c.stored) << c.name;
    // Terms that are refused or missing do not disturb the update check, which still reaches its
    // own result.
    EXPECT_EQ(checker.status().state, "current") << c.name;
  }
  EXPECT_EQ(test::read_test_file(terms_path()), newer);
  EXPECT_EQ(load_terms().version, 4u);
}

TEST_F(PublishedTerms, AStalledServerIsGivenUpAndTheUpdateCheckStillRuns) {
  site.publish_signed("0.1.2");
  site.server().serve("/backup/terms.json", test::stalled_for(30s, terms_text("4", "T", "1. One")));
  auto env = site.environment();
  // Far below the 30 second stall. The stalled body would be a complete edition 4, so the missing
  // file shows that the request was given up.
  env.terms_time_limit = 300ms;
  UpdateChecker checker(env);
  checker.check_for_update(job);
  EXPECT_FALSE(std::filesystem::exists(terms_path()));
  EXPECT_EQ(checker.status().state, "current");
}

}  // namespace
}  // namespace qv

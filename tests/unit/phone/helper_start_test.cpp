/*
 * Runs small shell scripts as the phone helper and checks how it is started, read and ended.
 * ensure_helper_running() starts the program, a reader turns its output lines into events on the
 * shared link, and the end of that output stops the helper and answers a waiting copy. The link is
 * shared by the whole process, so the fixture resets it around each test. Tests that watch events
 * put their queue in download_slot first and only then let the script go on by calling go().
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <future>
#include <stdexcept>
#include <thread>

#include "common/json_record.h"
#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"
#include "fakes/phone/helper_link_fixture.h"
#include "phone/helper/helper_reader.h"
#include "phone/helper/helper_start.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeHelperProgram;
using test::wait_for_link;
namespace fs = std::filesystem;

// Waits for the file the fake helper leaves when the test may go on.
constexpr const char* kWaitForGo = "while [ ! -e \"$HERE/go\" ]; do sleep 0.01; done\n";

// Call this only after the queue is in download_slot: events that come while nobody waits are
// dropped, and the test would miss them.
void go(const FakeHelperProgram& helper) { test::write_test_file(helper.folder() / "go", ""); }

bool stopped(const HelperLink& link) { return !link.running(); }

class HelperStart : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_helper_link(); }
  void TearDown() override { test::reset_helper_link(); }
};

TEST_F(HelperStart, MissingHelperIsTriedAtMostOnceInTenSeconds) {
  const auto t0 = std::chrono::steady_clock::now();
  {
    test::MissingHelperProgram missing;
    // The time is passed in, so the ten-second rule is tested without sleeping.
    ensure_helper_running(t0);
    auto link = lock_helper_link();
    EXPECT_EQ(link->start_problem, kHelperMissingText);
    EXPECT_EQ(link->last_start, t0);
    EXPECT_FALSE(link->running());
  }
  // A helper that can start is now in place, so at t0 + 3s only the time rule holds the start
  // back. At exactly t0 + 10s the next attempt is allowed. The script's cat keeps it alive until
  // its input is closed.
  FakeHelperProgram helper("cat >/dev/null");
  ensure_helper_running(t0 + 3s);
  {
    auto link = lock_helper_link();
    EXPECT_EQ(link->last_start, t0) << "no attempt within ten seconds";
    EXPECT_EQ(link->start_problem, kHelperMissingText);
  }
  ensure_helper_running(t0 + 10s);
  auto link = lock_helper_link();
  EXPECT_TRUE(link->running());
  EXPECT_EQ(link->start_problem, "");
}

TEST_F(HelperStart, ProgramThatCannotBeStartedSaysWhy) {
  test::TempFolder folder;
  // The file exists, so this is not the missing-helper case: the system refuses to run it with
  // EACCES, and that error's text goes into the message.
  test::write_test_file(folder / "qv-phone", "not a program");  // no execute permission
  test::ScopedEnv path("QV_HELPER_PATH", (folder / "qv-phone").string());
  ensure_helper_running();
  auto link = lock_helper_link();
  EXPECT_EQ(link->start_problem, "The phone helper could not start (" + os_error_text(EACCES) + ").");
  EXPECT_FALSE(link->running());
}

TEST_F(HelperStart, StartedHelperReplacesOldPhonesAndIsLeftAloneWhileRunning) {
  FakeHelperProgram helper(R"(printf '%s\n' '{"ev":"device","id":"A","vid":1452,"name":"Ann","kind":"iphone"}' \
  '{"ev":"catalog","id":"A","files":[["DCIM/a.jpg",5,7]]}'
cat >/dev/null)");
  {
    // Leaves a phone and a problem from an earlier run, both of which a successful start must
    // clear.
    auto link = lock_helper_link();
    link->devices["old"].id = "old";
    link->start_problem = "earlier";
  }
  ensure_helper_running();
  uint64_t generation = 0;
  {
    auto link = lock_helper_link();
    EXPECT_EQ(link->start_problem, "");
    EXPECT_EQ(link->devices.count("old"), 0u);
    generation = link->generation;
  }
  // The reader works at its own pace, so wait for the catalogue: it is the script's last line, and
  // once it is there the device event has been applied too.
  ASSERT_TRUE(wait_for_link([](const HelperLink& link) {
    const auto found = link.devices.find("A");
    return found != link.devices.end() && found->second.catalog;
  }));
  EXPECT_TRUE(phone_ready("A"));
  auto device = helper_device("A");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->name, "Ann");
  EXPECT_EQ(device->catalog->at(0).path, "DCIM/a.jpg");
  // Ids are compared exactly, so "a" does not find "A".
  EXPECT_FALSE(helper_device("a"));

  // An hour later the ten-second rule no longer applies, so only the running helper can prevent a
  // new start.
  ensure_helper_running(std::chrono::steady_clock::now() + 1h);
  EXPECT_EQ(lock_helper_link()->generation, generation) << "a running helper is not started again";
}

TEST_F(HelperStart, EndOfOutputAnswersTheWaitingCopyAndClosesInputBeforeReaping) {
  // The script closes its output but lives on, and its cat ends only when its input is closed. The
  // input-closed file therefore appears only if the input is closed first and the script is left
  // time to finish; a helper killed at once would leave no file.
  FakeHelperProgram helper(std::string(R"(printf '%s\n' '{"ev":"device","id":"A","vid":4,"kind":"android"}'
)") + kWaitForGo + R"(exec 1>&-
cat >/dev/null
touch "$HERE/input-closed")");
  // However slow the machine, the helper is given the time to end on its own.
  lock_helper_link()->end_grace = test::kPatienceLimit;
  ensure_helper_running();
  ASSERT_TRUE(wait_for_link([](const HelperLink& link) { return link.devices.count("A") > 0; }));
  HelperEventQueue queue = make_helper_event_queue();
  // The slot must be filled before go(), as the script closes its output right after that.
  lock_helper_link()->download_slot.emplace(std::move(queue.sender));
  go(helper);

  auto answer = queue.receiver.receive(30s);
  ASSERT_EQ(answer.outcome, HelperEventReceiver::Outcome::event);
  EXPECT_EQ(answer.event, (HelperEvent{{"ev", "got"}, {"ok", false}, {"msg", "The phone helper stopped."}}));
  // The reader closes the queue just after it sends: wait for that, however slow the machine.
  EXPECT_EQ(queue.receiver.receive(30s).outcome, HelperEventReceiver::Outcome::closed) << "exactly one event";

  ASSERT_TRUE(wait_for_link(stopped));
  auto link = lock_helper_link();
  EXPECT_TRUE(link->devices.empty());
  EXPECT_FALSE(link->helper_stdin);
  EXPECT_FALSE(link->download_slot);
  EXPECT_EQ(link->start_problem, "");
  EXPECT_TRUE(fs::exists(helper.folder() / "input-closed")) << "the helper ended on its own, not killed";
}

TEST_F(HelperStart, ReaderTakesCrLfLinesAndALastLineWithoutLineFeedAndTellsOfOneItCannotRead) {
  // Three lines: one that is not JSON, one ending in CR LF, and a last one cut off by the end of
  // output without a line feed.
  FakeHelperProgram helper(std::string(kWaitForGo) + R"(printf 'not json\n{"ev":"bytes","n":1}\r\n{"ev":"got","ok":true,"path":"last"}'
exec 1>&-
cat >/dev/null)");
  ensure_helper_running();
  HelperEventQueue queue = make_helper_event_queue();
  lock_helper_link()->download_slot.emplace(std::move(queue.sender));
  go(helper);
  std::vector<HelperEvent> events;
  // Runs until the queue closes, so an event too many would show up in the count below.
  for (auto received = queue.receiver.receive(30s); received.outcome == HelperEventReceiver::Outcome::event;
       received = queue.receiver.receive(30s)) {
    events.push_back(received.event);
  }
  // One event for each of the three lines, then the one that says the helper stopped.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], (HelperEvent{{"ev", kUnreadableLineEvent}})) << "a line that is not JSON is never passed over";
  EXPECT_EQ(events[1], (HelperEvent{{"ev", "bytes"}, {"n", 1}}));
  EXPECT_EQ(events[2], (HelperEvent{{"ev", "got"}, {"ok", true}, {"path", "last"}}));
  EXPECT_EQ(events[3]["msg"], "The phone helper stopped.");
}

TEST_F(HelperStart, LineThatIsNotUtf8EndsTheReadingAndTheHelper) {
  // Octal 377 is the byte 0xFF, which never occurs in UTF-8. A line that is merely not JSON is
  // reported and reading goes on, but this one ends it, so the event with n 2 never arrives. The
  // script keeps its output open, so it is the reader that stops first.
  FakeHelperProgram helper(std::string(kWaitForGo) + R"(printf '{"ev":"bytes","n":1}\n\377\n{"ev":"bytes","n":2}\n'
cat >/dev/null
touch "$HERE/input-closed")");
  // However slow the machine, the helper is given the time to end on its own.
  lock_helper_link()->end_grace = test::kPatienceLimit;
  ensure_helper_running();
  HelperEventQueue queue = make_helper_event_queue();
  lock_helper_link()->download_slot.emplace(std::move(queue.sender));
  go(helper);
  EXPECT_EQ(queue.receiver.receive(30s).event["n"], 1);
  EXPECT_EQ(queue.receiver.receive(30s).event["msg"], "The phone helper stopped.");
  ASSERT_TRUE(wait_for_link(stopped));
  EXPECT_TRUE(fs::exists(helper.folder() / "input-closed"));
}

TEST_F(HelperStart, StartThatTakesTooLongIsGivenUpAndEndedWhenItComes) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<int> started_pid;
  // The start outlives the call that gave up on it, so it holds its own copy of the shared future.
  // started_pid is only referred to and must stay alive until the value is set, which the get()
  // below waits for.
  auto slow_start = [released, &started_pid] {
    released.wait();
    HelperStartOutcome outcome;
    outcome.kind = HelperStartOutcome::Kind::started;
    EXPECT_EQ(start_piped("/bin/cat", {}, outcome.child), 0);
    started_pid.set_value(outcome.child.pid);
    return outcome;
  };
  // The start cannot finish before release is set, so the 50 ms always run out, however fast the
  // machine.
  HelperStartOutcome outcome = start_helper_within(50ms, slow_start);
  EXPECT_EQ(outcome.kind, HelperStartOutcome::Kind::failed);
  // rfind with position 0 matches only at the start, so this checks the beginning of the message
  // and leaves the rest open.
  EXPECT_EQ(outcome.problem.rfind("The phone helper could not start (it did not start within", 0), 0u) << outcome.problem;

  release.set_value();
  const int pid = started_pid.get_future().get();
  // The late helper is ended and reaped: its process id is gone.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  // Signal 0 only asks whether the process exists. It also succeeds for a child that has ended but
  // was not reaped, so a failure here shows that both have happened.
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(HelperStart, HelpersPipesAreNotInheritedByOtherPrograms) {
  PipedChild child;
  ASSERT_EQ(start_piped("/bin/cat", {}, child), 0);
  // Without this flag, a program started later would inherit the write end of the helper's input,
  // and the helper would not see its input end while that program ran.
  EXPECT_TRUE(::fcntl(child.input, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(child.output, F_GETFD) & FD_CLOEXEC);
  end_helper_process(child, 0ms);
}

TEST_F(HelperStart, HelperWithoutAReaderThreadIsEndedAndNotCountedAsRunning) {
  PipedChild child;
  ASSERT_EQ(start_piped("/bin/cat", {}, child), 0);
  const int pid = child.pid;
  {
    auto link = lock_helper_link();
    // The last argument starts the reader thread; throwing from it stands for a system that has no
    // thread to give. The exception's text ends up in the start problem.
    adopt_started_helper(*link, child, [](std::function<void()>) { throw std::runtime_error("no thread"); });
    EXPECT_FALSE(link->running());
    EXPECT_EQ(link->start_problem, "The phone helper could not start (no thread).");
  }
  int status = 0;
  // With WNOHANG a child still running would give 0 and one not yet reaped its pid. Only a child
  // already reaped gives -1 with ECHILD.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1) << "already reaped";
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace qv

#include "common/process_runner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fakes/common/eventually.h"
#include "fakes/common/fake_system_root.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeSystemRoot;

ProgramResult run_script(FakeSystemRoot& system, const std::string& body, std::chrono::milliseconds limit = 30s,
                         const std::string& stdin_text = {}) {
  system.add_script("/usr/bin/fake", body);
  return run_program("/usr/bin/fake", {}, stdin_text, limit);
}

TEST(RunProgram, PassesArgumentsIntactAndRecordsThem) {
  FakeSystemRoot system;
  system.add_program("/usr/sbin/diskutil", "out text", 3, "err text");
  const std::vector<std::string> args = {"a b", "it's", "\"quoted\"", "", "$HOME", "*", "line\nbreak", "-x"};
  auto result = run_program("/usr/sbin/diskutil", args, "secret\n");
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "out text");
  EXPECT_EQ(result.err, "err text");
  auto calls = system.calls("/usr/sbin/diskutil");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, args);
  EXPECT_EQ(calls[0].stdin_text, "secret\n");
}

TEST(RunProgram, RecordsEveryCallWithoutArguments) {
  FakeSystemRoot system;
  system.add_program("/usr/bin/sw_vers", "14.5\n");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(run_program("/usr/bin/sw_vers", {}).out, "14.5\n");
  auto calls = system.calls("/usr/bin/sw_vers");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[1].args.empty());
  EXPECT_EQ(calls[1].stdin_text, "");
}

TEST(RunProgram, MissingProgramIsNotStarted) {
  FakeSystemRoot system;
  auto result = run_program("/usr/sbin/scutil", {"--get"});
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.start_errno, ENOENT);
  EXPECT_EQ(result.exit_code, -1);
}

TEST(RunProgram, ProgramThatCannotRunIsNotStarted) {
  FakeSystemRoot system;
  test::write_test_file(system.root() / "usr/bin/plain", "not executable");
  auto result = run_program("/usr/bin/plain", {});
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.start_errno, EACCES);
}

TEST(RunProgram, WithoutSystemRootMappingRunsThePathAsGiven) {
  FakeSystemRoot system;
  ProgramRun run;
  run.program = "/bin/echo";
  run.args = {"hi there"};
  run.map_system_root = false;
  auto result = run_program(run);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.out, "hi there\n");
  EXPECT_EQ(result.exit_code, 0);
}

TEST(RunProgram, LargeOutputOnBothStreamsWithLargeInputDoesNotDeadlock) {
  FakeSystemRoot system;
  // The child writes 2 MiB to each stream before it reads its 2 MiB of input.
  const std::string body =
      "head -c 2097152 /dev/zero | tr '\\0' o\n"
      "head -c 2097152 /dev/zero | tr '\\0' e >&2\n"
      "exit 0";
  system.add_script("/usr/bin/noisy", body, /*read_stdin=*/false);
  auto result = run_program("/usr/bin/noisy", {}, std::string(2 << 20, 'i'), 60s);
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, std::string(2 << 20, 'o'));
  EXPECT_EQ(result.err, std::string(2 << 20, 'e'));
}

TEST(RunProgram, DeliversLargeInput) {
  FakeSystemRoot system;
  auto result = run_script(system, "exit 0", 60s, std::string(3 << 20, 'x'));
  EXPECT_EQ(result.exit_code, 0);
  auto calls = system.calls("/usr/bin/fake");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].stdin_text.size(), size_t{3} << 20);
}

TEST(RunProgram, ChildThatNeverReadsInputDoesNotHurtUs) {
  FakeSystemRoot system;
  system.add_script("/usr/bin/deaf", "echo done; exit 4", /*read_stdin=*/false);
  auto result = run_program("/usr/bin/deaf", {}, std::string(4 << 20, 'x'));
  EXPECT_EQ(result.out, "done\n");
  EXPECT_EQ(result.exit_code, 4);
}

// A clock that stands still until the file exists, then jumps an hour on: the time limit passes
// exactly when the script says so, however slow the machine.
std::function<std::chrono::steady_clock::time_point()> clock_jumping_once(const std::filesystem::path& file) {
  const auto start = std::chrono::steady_clock::now();
  return [start, file] { return std::filesystem::exists(file) ? start + 1h : start; };
}

// Whether the process has ended (gone, or a zombie no one has reaped yet).
bool process_ended(pid_t pid) {
  const std::string stat = test::read_test_file("/proc/" + std::to_string(pid) + "/stat");
  const auto name_end = stat.rfind(')');
  return name_end == std::string::npos || stat.compare(name_end + 1, 3, " Z ") == 0;
}

pid_t pid_in(const std::filesystem::path& file) { return static_cast<pid_t>(std::stol(test::read_test_file(file))); }

// Whether the process is still running (not gone, and not a zombie no one has reaped yet).
bool process_runs(pid_t pid) { return !process_ended(pid); }

// Ends a process a test left running, once the test has looked at it.
void end_process(pid_t pid) {
  if (process_runs(pid)) kill(pid, SIGKILL);
}

// A file in the fake system's folder, quoted for the fake's shell body.
std::string quoted_file(const FakeSystemRoot& system, const char* name) {
  return "'" + (system.root() / name).string() + "'";
}

// Runs the fake "/usr/bin/fake" on a clock that stands still: only the program's end ends the run.
ProgramResult run_fake_to_its_end() {
  ProgramRun run;
  run.program = "/usr/bin/fake";
  run.clock = [start = std::chrono::steady_clock::now()] { return start; };
  return run_program(run);
}

// Runs the fake "/usr/bin/fake" until it makes the file "ready" in the fake system's folder; then
// its time limit passes.
ProgramResult run_fake_past_its_time_limit(const FakeSystemRoot& system) {
  ProgramRun run;
  run.program = "/usr/bin/fake";
  run.time_limit = 100ms;
  run.clock = clock_jumping_once(system.root() / "ready");
  return run_program(run);
}

// A program that leaves a background child in its process group, a child that made a session of
// its own, and a grandchild that made one under a background child, each writing its id to a file;
// it makes the file "ready" once all three are there.
std::string leaving_three_behind(const FakeSystemRoot& system, const std::string& last_line) {
  const auto file = [&](const char* name) { return quoted_file(system, name); };
  return "echo partial\n"
         "sleep 600 & echo $! > " + file("background") + "\n"
         "setsid sh -c 'echo $$ > \"$1\"; exec sleep 600' sh " + file("session") + " &\n"
         "( setsid sh -c 'echo $$ > \"$1\"; exec sleep 600' sh " + file("grandchild") + " & wait ) &\n"
         "while [ ! -s " + file("background") + " ] || [ ! -s " + file("session") + " ] || [ ! -s " +
         file("grandchild") + " ]; do sleep 0.01; done\n"
         "touch " + file("ready") + "\n" + last_line;
}

// A program that ends by itself ends nothing: what it left running (a daemon after a mount, the
// application an opener started) goes on, in its process group or out of it, and the run gives
// back at once although those hold the program's streams.
TEST(RunProgram, WhatAProgramLeavesRunningGoesOnWhenItEndsByItself) {
  FakeSystemRoot system;
  system.add_script("/usr/bin/fake", leaving_three_behind(system, "exit 3"));
  auto result = run_fake_to_its_end();
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "partial\n");
  for (const char* name : {"background", "session", "grandchild"}) {
    const pid_t left = pid_in(system.root() / name);
    EXPECT_TRUE(process_runs(left)) << name << " was ended with the program";
    end_process(left);
  }
}

// What a program left running may go on writing into the program's streams after the run: the
// writes are taken and dropped, and never end the writer (by SIGPIPE) nor block it on a full pipe.
TEST(RunProgram, WhatAProgramLeftRunningMayWriteIntoItsStreamsAfterTheRun) {
  FakeSystemRoot system;
  system.add_script("/usr/bin/fake", "( while [ ! -e " + quoted_file(system, "go") + " ]; do sleep 0.01; done\n"
                                     "  head -c 1000000 /dev/zero; echo late >&2; touch " +
                                         quoted_file(system, "wrote") + " ) &\n"
                                         "echo main");
  auto result = run_fake_to_its_end();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "main\n");
  test::write_test_file(system.root() / "go", "");
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(system.root() / "wrote"); }))
      << "what the program left running could not write into its streams";
}

size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Runs a shell body as the program (no fake around it, so that many runs are quick).
int run_shell(const std::string& body) {
  ProgramRun run;
  run.program = "/bin/sh";
  run.args = {"-c", body};
  run.map_system_root = false;
  return run_program(run).exit_code;
}

// However many programs leave something holding their streams, the descriptors kept for those stay
// bounded, and the bound ends none of what was left: the leftovers that write nothing live on, and
// one that writes keeps its stream and may go on writing.
TEST(RunProgram, StreamsHeldByWhatProgramsLeftRunningStayBounded) {
  test::TempFolder folder("qv-drain");
  const std::string root = "'" + folder.path().string() + "'";
  const size_t before = open_descriptors();
  const auto wrote = [&](const std::string& step) {
    test::write_test_file(folder / ("go" + step), "");
    EXPECT_TRUE(test::eventually([&] {
      return std::filesystem::exists(folder / ("wrote" + step)) || std::filesystem::exists(folder / ("cut" + step));
    }));
    return std::filesystem::exists(folder / ("wrote" + step));
  };

  // Once the run is over, at each "go" file: more than a pipe holds, so the drain surely read it.
  EXPECT_EQ(run_shell("sh -c 'for step in 1 2; do\n"
                      "  while [ ! -e \"$1/go$step\" ]; do sleep 0.01; done\n"
                      "  if head -c 200000 /dev/zero; then touch \"$1/wrote$step\"; else touch \"$1/cut$step\"; fi\n"
                      "done; exec sleep 600' sh " + root + " &\n"
                      "echo $! > " + root + "/writer"),
            0);
  EXPECT_TRUE(wrote("1"));
  const size_t runs = kMaxDrainedStreams * 3 / 2;
  for (size_t i = 0; i < runs; ++i) EXPECT_EQ(run_shell("sleep 600 & echo $! >> " + root + "/quiet"), 0);

  // The drain's own wake-up descriptor may be new with this test.
  EXPECT_TRUE(test::eventually([&] { return open_descriptors() <= before + kMaxDrainedStreams + 1; }))
      << open_descriptors() - before << " more descriptors than before the runs";
  EXPECT_TRUE(wrote("2")) << "the stream of a leftover that writes was closed";
  const pid_t writer = pid_in(folder / "writer");
  EXPECT_TRUE(process_runs(writer));
  end_process(writer);
  std::istringstream quiet(test::read_test_file(folder / "quiet"));
  size_t leftovers = 0;
  for (pid_t pid; quiet >> pid; ++leftovers) {
    EXPECT_TRUE(process_runs(pid)) << "a leftover that writes nothing was ended";
    end_process(pid);
  }
  EXPECT_EQ(leftovers, runs);
}

// At its time limit the program and everything in its process group are ended: SIGTERM, and
// SIGKILL after the grace to what ignores it. What made a session of its own left the group and
// is not reached.
TEST(RunProgram, AtItsTimeLimitTheProgramAndItsProcessGroupAreEnded) {
  struct Case {
    const char* what;
    const char* first_line;
  };
  const Case cases[] = {
      {"SIGTERM ends them", ""},
      {"they ignore SIGTERM", "trap '' TERM\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystemRoot system;
    system.add_script("/usr/bin/fake", c.first_line + leaving_three_behind(system, "sleep 600"));
    auto result = run_fake_past_its_time_limit(system);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.exit_code, -1);
    EXPECT_EQ(result.out, "partial\n");
    const pid_t background = pid_in(system.root() / "background");
    EXPECT_TRUE(test::eventually([&] { return process_ended(background); })) << "the child in the group outlived it";
    end_process(background);
    for (const char* name : {"session", "grandchild"}) {
      const pid_t left = pid_in(system.root() / name);
      EXPECT_TRUE(process_runs(left)) << name;
      end_process(left);
    }
  }
}

// A program that handles SIGTERM gets the grace to finish: its cleanup is done when the run gives
// back, and no SIGKILL cuts it short.
TEST(RunProgram, AProgramEndedAtItsTimeLimitMayCleanUpFirst) {
  FakeSystemRoot system;
  system.add_script("/usr/bin/fake", "trap 'sleep 0.3; echo cleaned; touch " + quoted_file(system, "cleaned") +
                                         "; exit 5' TERM\n"
                                         "touch " + quoted_file(system, "ready") + "\n"
                                         "while :; do sleep 0.05; done");
  auto result = run_fake_past_its_time_limit(system);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_code, -1);  // its exit status is no answer: the run ended it
  EXPECT_EQ(result.out, "cleaned\n");
  EXPECT_TRUE(std::filesystem::exists(system.root() / "cleaned"));
}

// A child that holds the program's streams does not keep the run waiting for it, and goes on.
TEST(RunProgram, ABackgroundChildHoldingTheStreamsDoesNotHoldUsUp) {
  FakeSystemRoot system;
  system.add_script("/usr/bin/fake", "echo main\nsleep 600 &\necho $! > " + quoted_file(system, "background") + "\nexit 0");
  auto result = run_fake_to_its_end();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "main\n");
  const pid_t holder = pid_in(system.root() / "background");
  EXPECT_TRUE(process_runs(holder));
  end_process(holder);
}

// Many runs at once, as the blocking pool makes them: each program gets its own input and output,
// although each one leaves a background child holding its streams.
TEST(RunProgram, ManyRunsAtOnceKeepTheirOwnStreams) {
  FakeSystemRoot system;
  system.add_script("/usr/bin/fake", "sleep 600 & echo $! > \"$1\"\ncat \"$call/stdin\"");
  constexpr int kRuns = 24;
  std::vector<ProgramResult> results(kRuns);
  std::vector<std::thread> runs;
  const auto pid_file = [&](int i) { return system.root() / ("background-" + std::to_string(i)); };
  for (int i = 0; i < kRuns; ++i)
    runs.emplace_back([&, i] {
      results[i] = run_program("/usr/bin/fake", {pid_file(i).string()}, "input " + std::to_string(i), 120s);
    });
  for (auto& run : runs) run.join();
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(results[i].exit_code, 0) << i;
    EXPECT_EQ(results[i].out, "input " + std::to_string(i));
    end_process(pid_in(pid_file(i)));
  }
}

// A child that writes without end is ended once it passes the limit on either stream, with its
// process group; nothing it wrote is kept. Never at the time limit: only the cap can end these.
TEST(RunProgram, OutputPastTheLimitEndsTheChildAndKeepsNothing) {
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"standard output", "exec yes"},
      {"standard error", "exec yes >&2"},
      {"a background child", "yes & echo $! > \"$QV_TEST_PID_FILE\"\nwait"},
      {"one large write", "head -c 3000000 /dev/zero; sleep 600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystemRoot system;
    const auto pid_file = system.root() / "background";
    test::ScopedEnv pid_file_env("QV_TEST_PID_FILE", pid_file.string());
    system.add_script("/usr/bin/fake", c.body, /*read_stdin=*/false);
    ProgramRun run;
    run.program = "/usr/bin/fake";
    run.output_limit = 1 << 20;
    run.clock = [start = std::chrono::steady_clock::now()] { return start; };
    auto result = run_program(run);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.too_much_output);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, -1);
    EXPECT_TRUE(result.out.empty() && result.err.empty());
    if (std::filesystem::exists(pid_file)) {
      const pid_t writer = pid_in(pid_file);
      EXPECT_TRUE(test::eventually([&] { return process_ended(writer); })) << "the writer in the group outlived it";
      end_process(writer);
    }
  }
}

TEST(RunProgram, OutputUpToTheLimitIsKeptWhole) {
  FakeSystemRoot system;
  system.add_script("/usr/bin/fake", "head -c 1048576 /dev/zero | tr '\\0' o\nhead -c 1048576 /dev/zero | tr '\\0' e >&2",
                    /*read_stdin=*/false);
  ProgramRun run;
  run.program = "/usr/bin/fake";
  run.output_limit = 1 << 20;
  auto result = run_program(run);
  EXPECT_FALSE(result.too_much_output);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, std::string(1 << 20, 'o'));
  EXPECT_EQ(result.err, std::string(1 << 20, 'e'));
}

TEST(RunProgram, KilledBySignalHasNoExitCode) {
  FakeSystemRoot system;
  auto result = run_script(system, "kill -TERM $$");
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, -1);
}

TEST(RunProgram, ChildInheritsNoDescriptorsAndNoIgnoredSignals) {
  FakeSystemRoot system;
  auto result = run_script(system, "ls /proc/self/fd; sed -n 's/^SigIgn:\\t//p' /proc/self/status");
  ASSERT_EQ(result.out.substr(0, 8), "0\n1\n2\n3\n");  // 3 is the listing's own handle
  // SIGPIPE, which we ignore, is back to its default in the child.
  const unsigned long long ignored = std::stoull(result.out.substr(8), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << result.out;
}

// Children of this process that have ended but were never reaped.
int zombie_children() {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = test::read_test_file(entry.path() / "stat");
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &parent) == 2 && state == 'Z' &&
        parent == getpid()) {
      ++zombies;
    }
  }
  return zombies;
}

TEST(StartDetached, StartsWithoutWaitingAndReportsMissingPrograms) {
  FakeSystemRoot system;
  system.add_script("/usr/bin/open", "exit 0", /*read_stdin=*/false);
  EXPECT_EQ(start_detached("/usr/bin/open", {"/Users/ann/Desktop/a b"}), 0);
  auto calls = system.wait_for_calls("/usr/bin/open", 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"/Users/ann/Desktop/a b"});
  EXPECT_EQ(start_detached("/usr/bin/missing", {}), ENOENT);
  // The opener has ended by now or soon will; it must be reaped, not left a zombie.
  EXPECT_TRUE(test::eventually([] { return zombie_children() == 0; }));
}

}  // namespace
}  // namespace qv

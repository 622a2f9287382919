#pragma once
// The real quorvale-backup in the real web view, for end-to-end tests.
//
//   qv::test::AppUnderTest app;                    // own Xvfb display, temporary HOME, memory GSettings
//   auto title = app.run_js("return document.title");
//   auto answer = app.run_js("return await QvShell.invoke('job_status')");
//   auto window = app.window();                    // {title, width, height, x, y, ..., brought_forward}
//   app.screenshot(app.home() / "shot.png");
//   app.shot("setup/dates");                       // kept for people to look at, see shots_folder()
//   app.run_timer("scheduler_round");              // one round now: "backup_started", "nothing_due", ...
//   app.start_timer("update_check");               // the same, left to run on its own meanwhile
//   app.pause_next_job();                          // the next job starts paused
//   app.hold_folder_walks(true);                   // walks measuring a folder's size wait
//   int status = app.close();                      // closes the window, waits for the exit status
//
// Scripts run as the body of an async function in the page (await works; return gives the value).
// The program serves these requests only because QV_TEST_CONTROL names the socket. Under it the
// program's own timers wait for the test (run_timer), and so do the page's long ones
// (fakes/shell/page_timers.js; PageDriver runs those that are due while it waits).
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/common/temp_folder.h"
#include "fakes/shell/xvfb_display.h"

namespace qv::test {

// Where this build's tests leave pictures: QV_TEST_SHOTS_DIR, else "shots" in the build folder.
std::filesystem::path shots_folder();

class AppUnderTest {
 public:
  // Extra environment for the program (on top of HOME, DISPLAY and the QV_* roots set here), and
  // the program to start when not the build's own, and a program that starts it (its arguments,
  // the program's path is put last), such as one that takes some of root's powers away.
  explicit AppUnderTest(std::map<std::string, std::string> env = {}, std::filesystem::path program = {},
                        std::vector<std::string> launcher = {});
  ~AppUnderTest();
  AppUnderTest(const AppUnderTest&) = delete;
  AppUnderTest& operator=(const AppUnderTest&) = delete;

  const std::filesystem::path& home() const { return folder_.path(); }

  // The script's value; throws std::runtime_error with the page's error when it throws.
  nlohmann::ordered_json run_js(const std::string& body);
  nlohmann::ordered_json window();
  void resize(int width, int height);
  void screenshot(const std::filesystem::path& png);
  // A picture for people to look at: "setup/dates" lands as setup/dates.png in this run's picture folder.
  void shot(const std::string& name);
  // Runs one of the program's timers now and gives what came of it: "scheduler_round" (the
  // round's outcome) or "update_check" (the update status's state once the check ended).
  std::string run_timer(const std::string& timer);
  // Starts one of the program's timers and answers at once, while its work goes on (held, say, by
  // a site that does not answer yet); the page may be driven meanwhile.
  void start_timer(const std::string& timer);
  // The next job to start (a backup, restore or phone copy) is paused from its first step, so it is
  // still running, part way, when the test looks, however soon it would end; release it with the
  // command pause_job {on: false}.
  void pause_next_job();
  // While held, the program's walks measuring a folder's size (the backup folder's, for Home) wait
  // before they list anything; how many have started since the program began, and how many run.
  void hold_folder_walks(bool on);
  struct FolderWalks {
    int started = 0;
    int running = 0;
  };
  FolderWalks folder_walks();
  // Closes the window and gives the program's exit status (-1 when it had to be killed).
  int close();
  // Kills the program at once (SIGKILL), as a crash or a forced quit does, and reaps it.
  void kill_program();
  // The program's process id while it runs, else -1.
  pid_t pid() const { return program_pid_; }
  // What a further start of the program gave: its exit status (-1 when it had to be killed) and
  // what it wrote on standard error.
  struct Ended {
    int status = -1;
    std::string err;
  };
  // Starts the program once more in this one's environment (same HOME, display and roots, with
  // `env` on top) while this one runs, and waits for it to end: it is killed when it has not ended
  // within the start limit (a second program that opens its window).
  Ended start_again(const std::map<std::string, std::string>& env = {});
  // Sends one request line as it stands (the newline is added) and gives the program's answer line.
  nlohmann::ordered_json request_line(std::string line);

 private:
  nlohmann::ordered_json request(const nlohmann::ordered_json& message);
  void stop();
  std::vector<std::string> program_env(const std::map<std::string, std::string>& extra) const;
  void start_program(const std::map<std::string, std::string>& env, std::vector<std::string> argv);
  void connect_control();
  void wait_until_page_ready();

  TempFolder folder_;
  std::unique_ptr<XvfbDisplay> display_;
  std::map<std::string, std::string> env_;  // what the program was started with on top of ours
  std::vector<std::string> argv_;           // the command that started it
  pid_t program_pid_ = -1;
  int control_fd_ = -1;
  std::string pending_;
};

// One environment on top of another: a name the second gives wins only where the first lacks it.
std::map<std::string, std::string> merged_env(std::map<std::string, std::string> base,
                                              const std::map<std::string, std::string>& more);

}  // namespace qv::test

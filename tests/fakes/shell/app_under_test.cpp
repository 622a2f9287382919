/*
 * Starts the program on a private display and talks to it over a Unix socket, one JSON line per
 * request and one per answer. Construction goes display, program, socket, page, each step needing
 * the one before, and any failure undoes what was already started. Most operations wrap request
 * and turn an answer without "ok" into an exception. The process id, socket and unread bytes are
 * shared state: -1 marks a program already reaped, so that nothing signals or waits for it again.
 */
#include "fakes/shell/app_under_test.h"
#include "fakes/common/build_folders.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Applies separately to opening the socket, loading the page and a further start, so construction
// can take longer than this in total.
constexpr auto kStartLimit = 60s;      // a cold WebKit start on a loaded CI machine
constexpr auto kRequestLimit = 30s;

// With `err`, the program's standard error goes into that file.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& err = {}) {
  // These arrays hold pointers into the caller's strings, which outlive the call, and must end
  // with a null pointer.
  std::vector<char*> args, vars;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns the error number itself instead of setting errno, and takes argv[0] as a
  // path without searching PATH.
  const int started = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), vars.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

}  // namespace

AppUnderTest::AppUnderTest(std::map<std::string, std::string> env, std::filesystem::path program,
                           std::vector<std::string> launcher)
    : folder_("qv-e2e") {
  // A constructor that throws never reaches its destructor, so the started program has to be
  // stopped here or it would outlive the test.
  try {
    // Must exist before the program starts, because program_env reads its name.
    display_ = std::make_unique<XvfbDisplay>();
    // Put last, so a launcher, when given, becomes argv[0] and receives the program's path as its
    // final argument.
    launcher.push_back(program.empty() ? test::program_folder() + "/quorvale-backup" : program.string());
    start_program(env, std::move(launcher));
    connect_control();
    wait_until_page_ready();
  } catch (...) {
    stop();
    throw;
  }
}

AppUnderTest::~AppUnderTest() { stop(); }

// Ends the program before taking away the display it draws on. Each part is reset once released,
// so a second call, or one after close or kill_program, does nothing more.
void AppUnderTest::stop() {
  if (program_pid_ > 0) {
    kill(program_pid_, SIGTERM);
    reap_child(program_pid_, 5000);
    program_pid_ = -1;
  }
  if (control_fd_ >= 0) {
    ::close(control_fd_);
    control_fd_ = -1;
  }
  display_.reset();
}

std::vector<std::string> AppUnderTest::program_env(const std::map<std::string, std::string>& extra) const {
  // A map keeps one value per name. The layers go in from weakest to strongest: the test's own
  // environment, the settings made here, then the caller's extras.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  const auto home = folder_.path().string();
  for (const char* sub : {".config", ".local/share", ".cache"}) std::filesystem::create_directories(folder_.path() / sub);
  vars["HOME"] = home;
  vars["XDG_CONFIG_HOME"] = home + "/.config";
  vars["XDG_DATA_HOME"] = home + "/.local/share";
  vars["XDG_CACHE_HOME"] = home + "/.cache";
  vars["DISPLAY"] = display_->name();
  vars["GSETTINGS_BACKEND"] = "memory";
  vars["NO_AT_BRIDGE"] = "1";
  vars["QV_APPLICATIONS_DIR"] = home + "/Applications";
  vars["QV_VOLUMES_DIR"] = home + "/Volumes";
  vars["QV_TEST_CONTROL"] = home + "/control.sock";
  vars["QV_TEST_PAGE_SCRIPT"] = test::source_folder() + "/tests/fakes/shell/page_timers.js";
  // Otherwise the toolkit could choose the developer's Wayland session over the private X display.
  vars.erase("WAYLAND_DISPLAY");
  // An update check a test runs goes to a closed loopback port, never out of the machine.
  for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY"}) vars[proxy] = "http://127.0.0.1:9";
  // An inherited exemption list could let some hosts bypass the closed proxy.
  vars.erase("no_proxy");
  vars.erase("NO_PROXY");
  // Applied last, so a test may replace even HOME or the volumes folder.
  for (const auto& [k, v] : extra) vars[k] = v;
  std::vector<std::string> env;
  for (const auto& [k, v] : vars) env.push_back(k + "=" + v);
  return env;
}

void AppUnderTest::start_program(const std::map<std::string, std::string>& extra, std::vector<std::string> argv) {
  // Kept so that start_again can repeat the same command and environment.
  env_ = extra;
  argv_ = std::move(argv);
  program_pid_ = spawn(argv_, program_env(extra));
}

AppUnderTest::Ended AppUnderTest::start_again(const std::map<std::string, std::string>& env) {
  const std::filesystem::path err = folder_.path() / "start-again.err";
  // The values in `env` win over those of the first start, since merged_env keeps its first
  // argument's entries. The child's id stays local, leaving the running program's id untouched.
  const pid_t pid = spawn(argv_, program_env(merged_env(env, env_)), err.string());
  Ended ended;
  ended.status = reap_child(pid, int(std::chrono::milliseconds(kStartLimit).count()));
  ended.err = read_test_file(err);
  return ended;
}

void AppUnderTest::connect_control() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (folder_.path() / "control.sock").string();
  // The path and its closing zero must both fit: Linux has 108 bytes here, so 107 characters is
  // the longest path accepted, which makes the copy below fit.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::strcpy(address.sun_path, path.c_str());
  auto until = Clock::now() + kStartLimit;
  while (Clock::now() < until) {
    int status = 0;
    // Checking without blocking reports an early exit at once instead of after the full limit. The
    // call has also reaped the process, so the id is cleared before stop could signal a reused
    // number.
    if (waitpid(program_pid_, &status, WNOHANG) == program_pid_) {
      program_pid_ = -1;
      throw std::runtime_error("the program ended while starting");
    }
    // Each attempt uses a new socket, because one whose connect failed cannot be relied on for
    // another try. Failures are expected until the program listens.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      control_fd_ = fd;
      return;
    }
    ::close(fd);
    std::this_thread::sleep_for(50ms);
  }
  throw std::runtime_error("the program did not open its window in time");
}

void AppUnderTest::wait_until_page_ready() {
  auto until = Clock::now() + kStartLimit;
  while (Clock::now() < until) {
    // The socket can answer before the program's own page is there. The protocol check rules out a
    // blank starting page, and the QvShell check ensures that commands can be sent.
    nlohmann::ordered_json ready = request({{"op", "eval"}, {"script", "return location.protocol === 'quorvale:' && document.readyState === 'complete' && "
                                               "typeof QvShell === 'object'"}});
    if (ready.value("ok", false) && ready["value"] == true) return;
    std::this_thread::sleep_for(50ms);
  }
  throw std::runtime_error("the page did not load in time");
}

nlohmann::ordered_json AppUnderTest::request(const nlohmann::ordered_json& message) {
  return request_line(message.dump());
}

// Answers carry no identifier and are matched by order alone, so requests must go one at a time.
nlohmann::ordered_json AppUnderTest::request_line(std::string line) {
  line += "\n";
  if (write(control_fd_, line.data(), line.size()) != ssize_t(line.size())) throw std::runtime_error("control write");
  // One deadline covers the whole answer, however many pieces it comes in: after 29 seconds of
  // reading, poll may wait just one more.
  auto until = Clock::now() + kRequestLimit;
  for (;;) {
    // Buffered bytes are examined before reading. An answer longer than 4096 bytes is gathered
    // over several rounds, and anything after its newline stays for the next request.
    if (auto end = pending_.find('\n'); end != std::string::npos) {
      nlohmann::ordered_json answer = nlohmann::ordered_json::parse(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      return answer;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{control_fd_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) throw std::runtime_error("no answer from the program");
    char buffer[4096];
    ssize_t n = read(control_fd_, buffer, sizeof buffer);
    // Zero means that the other end has closed the connection; a negative count is a read error.
    if (n <= 0) throw std::runtime_error("the program closed its control socket");
    pending_.append(buffer, size_t(n));
  }
}

nlohmann::ordered_json AppUnderTest::run_js(const std::string& body) {
  nlohmann::ordered_json answer = request({{"op", "eval"}, {"script", body}});
  if (!answer.value("ok", false)) throw std::runtime_error(answer.value("error", "script failed"));
  return answer["value"];
}

nlohmann::ordered_json AppUnderTest::window() { return request({{"op", "window"}})["value"]; }

void AppUnderTest::resize(int width, int height) { request({{"op", "resize"}, {"width", width}, {"height", height}}); }

void AppUnderTest::screenshot(const std::filesystem::path& png) {
  nlohmann::ordered_json answer = request({{"op", "screenshot"}, {"path", png.string()}});
  if (!answer.value("ok", false)) throw std::runtime_error(answer.value("error", "no screenshot"));
}

std::filesystem::path shots_folder() {
  const char* chosen = std::getenv("QV_TEST_SHOTS_DIR");
  // An empty variable counts as unset.
  if (chosen != nullptr && *chosen != '\0') return chosen;
  return std::filesystem::path(test::program_folder()).parent_path() / "shots";
}

void AppUnderTest::shot(const std::string& name) {
  std::filesystem::path png = shots_folder() / (name + ".png");
  // A name such as "setup/dates" contains a folder, which has to exist before the program writes
  // the picture.
  std::filesystem::create_directories(png.parent_path());
  screenshot(png);
}

std::string AppUnderTest::run_timer(const std::string& timer) {
  // The answer comes once the timer's work is done, so that work must fit within the 30-second
  // request limit; start_timer suits anything longer.
  nlohmann::ordered_json answer = request({{"op", "run_timer"}, {"timer", timer}});
  if (!answer.value("ok", false)) throw std::runtime_error(answer.value("error", "the timer did not run"));
  return answer["value"].get<std::string>();
}

void AppUnderTest::start_timer(const std::string& timer) {
  nlohmann::ordered_json answer = request({{"op", "start_timer"}, {"timer", timer}});
  if (!answer.value("ok", false)) throw std::runtime_error(answer.value("error", "the timer did not start"));
}

void AppUnderTest::pause_next_job() {
  nlohmann::ordered_json answer = request({{"op", "pause_next_job"}});
  if (!answer.value("ok", false)) throw std::runtime_error(answer.value("error", "the next job was not paused"));
}

void AppUnderTest::hold_folder_walks(bool on) {
  nlohmann::ordered_json answer = request({{"op", "hold_folder_walks"}, {"on", on}});
  if (!answer.value("ok", false)) throw std::runtime_error(answer.value("error", "the walks were not held"));
}

AppUnderTest::FolderWalks AppUnderTest::folder_walks() {
  nlohmann::ordered_json answer = request({{"op", "folder_walks"}});
  if (!answer.value("ok", false)) throw std::runtime_error(answer.value("error", "no count of walks"));
  // Both counts come from one answer, so they describe the same moment.
  return {answer["value"]["started"].get<int>(), answer["value"]["running"].get<int>()};
}

// Clearing the id keeps the destructor from signalling the dead process; the socket stays open
// until stop.
void AppUnderTest::kill_program() {
  if (program_pid_ <= 0) return;
  kill(program_pid_, SIGKILL);
  reap_child(program_pid_, 20000);
  program_pid_ = -1;
}

int AppUnderTest::close() {
  try {
    request({{"op", "close"}});
  } catch (const std::runtime_error&) {
    // The program may end before its answer is written.
  }
  int status = reap_child(program_pid_, 20000);
  program_pid_ = -1;
  return status;
}

std::map<std::string, std::string> merged_env(std::map<std::string, std::string> base,
                                              const std::map<std::string, std::string>& more) {
  // insert skips names already present: {A: 1} with {A: 2, B: 3} gives {A: 1, B: 3}.
  base.insert(more.begin(), more.end());
  return base;
}

}  // namespace qv::test

#include "shell/self_install.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "common/platform_roots.h"
#include "common/process_runner.h"
#include "common/text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Copying a bundle and waiting for the user at the password dialog may both take a while.
constexpr auto kCopyTimeLimit = 30min;
constexpr auto kQuickTimeLimit = 60s;

bool succeeded(const std::string& program, std::vector<std::string> args, std::chrono::milliseconds limit) {
  ProgramRun run;
  run.program = program;
  run.args = std::move(args);
  run.time_limit = limit;
  ProgramResult r = run_program(run);
  return r.started && !r.timed_out && r.exit_code == 0;
}

// Component by component, so "/Applications/" and "/Applications" are the same folder.
bool same_folder(const fs::path& a, const fs::path& b) {
  auto components = [](const fs::path& p) {
    std::vector<std::string> out;
    for (const fs::path& part : p.lexically_normal())
      if (!part.empty()) out.push_back(part.string());
    return out;
  };
  return components(a) == components(b);
}

std::string escape_for_applescript(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out;
}

}  // namespace

InstallPlaces current_install_places() {
  InstallPlaces places;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) places.executable = exe;
  places.applications = applications_root();
  return places;
}

std::optional<fs::path> running_bundle(const fs::path& executable) {
  for (fs::path p = executable; p.has_relative_path(); p = p.parent_path()) {
    std::string name = p.filename().string();
    auto dot = name.rfind('.');
    if (dot != std::string::npos && name.substr(dot + 1) == "app") return p;
  }
  return std::nullopt;
}

std::string quote_for_shell(std::string_view path) {
  std::string out = "'";
  for (char c : utf8_lossy(path)) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string administrator_script(const fs::path& bundle, const fs::path& target, const std::string& user) {
  std::string line = "/usr/bin/ditto " + quote_for_shell(bundle.native()) + " " + quote_for_shell(target.native()) +
                     " && /usr/sbin/chown -R " + quote_for_shell(user) + " " + quote_for_shell(target.native());
  return "do shell script \"" + escape_for_applescript(line) + "\" with administrator privileges with prompt \"" +
         kAdministratorPrompt + "\"";
}

std::string real_user_name() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return {};
  std::string name = found->pw_name;
  return is_valid_utf8(name) ? name : std::string();
}

InstallOutcome self_install(const InstallPlaces& places) {
  if (!places.executable) return InstallOutcome::go_on;
  std::optional<fs::path> bundle = running_bundle(*places.executable);
  if (!bundle) return InstallOutcome::go_on;
  if (same_folder(bundle->parent_path(), places.applications)) return InstallOutcome::go_on;

  const fs::path target = places.applications / kTargetBundleName;
  std::error_code ec;
  if (!fs::exists(target, ec)) {
    if (!succeeded("/usr/bin/ditto", {bundle->string(), target.string()}, kCopyTimeLimit)) {
      std::string script = administrator_script(*bundle, target, real_user_name());
      if (!succeeded("/usr/bin/osascript", {"-e", script}, kCopyTimeLimit)) return InstallOutcome::go_on;
    }
    succeeded("/usr/bin/xattr", {"-dr", "com.apple.quarantine", target.string()}, kQuickTimeLimit);
    if (!fs::exists(target, ec)) return InstallOutcome::go_on;
  }
  return succeeded("/usr/bin/open", {"-n", target.string()}, kQuickTimeLimit) ? InstallOutcome::hand_over
                                                                              : InstallOutcome::go_on;
}

}  // namespace qv

/*
 * Finds a process by scanning /proc and measures its processor time, both from the same one-line
 * stat file. The search matches on the process name first and then climbs the parent ids to tie
 * the candidate to the given program. Nothing is kept between calls, so each one sees the kernel's
 * present figures, and a process that ends meanwhile makes the read fail.
 */
#include "fakes/shell/web_process_time.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qv::test {
namespace {

struct StatLine {
  std::string name;
  pid_t parent = -1;
  unsigned long long user_ticks = 0;
  unsigned long long system_ticks = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid ... utime stime ..."; the name may hold spaces and
// parentheses, so the fields are counted from the last ')'.
bool read_stat(pid_t pid, StatLine& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  auto open = line.find('(');
  auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  out.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  std::string state, skip;
  rest >> state >> out.parent;
  // Skips the nine fields 5 to 13, so the next two reads land on fields 14 and 15, utime and
  // stime.
  for (int field = 5; field < 14; ++field) rest >> skip;  // pgrp .. cmajflt
  rest >> out.user_ticks >> out.system_ticks;
  return bool(rest);
}

bool descends_from(pid_t pid, pid_t ancestor) {
  StatLine stat;
  // With 300 started by 200 and 200 by 100, asking about 300 and 100 reads parent 200, then parent
  // 100, and succeeds on the second pass. Sixteen steps bound the climb, and a process does not
  // count as its own descendant.
  for (int depth = 0; depth < 16 && pid > 1; ++depth) {
    if (!read_stat(pid, stat)) return false;
    if (stat.parent == ancestor) return true;
    pid = stat.parent;
  }
  return false;
}

}  // namespace

pid_t web_process_of(pid_t program) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    StatLine stat;
    // The kernel keeps 15 characters of the name: "WebKitWebProces".
    if (read_stat(pid, stat) && stat.name.rfind("WebKitWebProces", 0) == 0 && descends_from(pid, program)) return pid;
  }
  return -1;
}

std::chrono::duration<double> processor_time(pid_t pid) {
  StatLine stat;
  if (!read_stat(pid, stat)) throw std::runtime_error("process " + std::to_string(pid) + " is gone");
  // The kernel counts in clock ticks: 250 ticks at 100 per second give 2.5 s.
  return std::chrono::duration<double>(double(stat.user_ticks + stat.system_ticks) / double(sysconf(_SC_CLK_TCK)));
}

}  // namespace qv::test

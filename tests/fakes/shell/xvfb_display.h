#pragma once
// A virtual X display of its own for one test: Xvfb picks a free display number, so tests can run
// in parallel. The server is stopped when the object dies.
#include <sys/types.h>

#include <string>

namespace qv::test {

class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Waits for the child up to the limit; its exit status, or -1 when it had to be killed.
int reap_child(pid_t pid, int limit_ms);

}  // namespace qv::test

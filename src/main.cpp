// quorvale-backup: the desktop application.
#include <csignal>

#include "shell/startup.h"

int main() {
  // A peer that goes away mid-write must give an error, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  return qv::run();
}

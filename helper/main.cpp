// qv-phone: the camera helper of Quorvale Backup.
#include <csignal>
#include <string_view>

#include <unistd.h>

#include "helper/event_line.h"
#include "helper/watch_mode.h"

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "watch";
  if (mode != "watch") {
    qv::write_all(STDERR_FILENO, "usage: qv-phone watch\n");
    return 2;
  }
  // A main program that has gone away must not kill us mid-write; we end when our input ends.
  std::signal(SIGPIPE, SIG_IGN);
  qv::run_watch_mode();
}

#include "helper/watch_mode.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "helper/clock.h"
#include "helper/event_line.h"
#include "helper/helper.h"
#include "helper/line_reader.h"
#include "helper/run_loop.h"
#include "helper/sim/sim_device_browser.h"
#include "helper/sim/sim_folder_watcher.h"

namespace qv {

namespace {

// Runs the helper's clock faster, for tests of the real program; only with simulated phones.
unsigned time_scale(const char* sim_dir) {
  const char* scale = std::getenv("QV_PHONE_TIME_SCALE");
  if (!sim_dir || !scale) return 1;
  char* end = nullptr;
  unsigned long value = std::strtoul(scale, &end, 10);
  if (end == scale || *end != '\0' || value < 1 || value > 1000) return 1;
  return static_cast<unsigned>(value);
}

[[noreturn]] void end_program() { std::_Exit(0); }

// Reads command lines and hands each to the main thread without waiting for it.
void stdin_reader(RunLoop& loop, std::weak_ptr<Helper> helper) {
  LineReader reader(STDIN_FILENO, kMaxCommandLineBytes);
  std::size_t told_dropped = 0;
  while (std::optional<std::string> line = reader.next()) {
    if (reader.dropped_lines() != told_dropped) {
      told_dropped = reader.dropped_lines();
      write_all(STDERR_FILENO, "qv-phone: a command line longer than the limit was ignored.\n");
    }
    loop.post([helper, line = std::move(*line)] {
      if (auto alive = helper.lock()) alive->command(line);
    });
  }
  // The main program has gone: whatever is queued or under way is dropped.
  end_program();
}

}  // namespace

void run_watch_mode() {
  const char* sim_dir = std::getenv("QV_PHONE_SIM_DIR");
  static SteadyClock steady;
  static ScaledClock scaled(time_scale(sim_dir));
  const Clock& clock = time_scale(sim_dir) > 1 ? static_cast<const Clock&>(scaled) : steady;

  // Everything below lives until the process ends.
  static RunLoop loop(clock);
  static SimDeviceBrowser browser(loop);
  static std::unique_ptr<SimFolderWatcher> watcher;
  if (sim_dir && *sim_dir) {
    watcher = std::make_unique<SimFolderWatcher>(loop, browser, sim_dir);
    watcher->start();
  }
  static std::shared_ptr<Helper> helper = Helper::create(
      loop, browser, [](const std::string& line) { write_all(STDOUT_FILENO, line); }, [] { end_program(); });
  helper->start();
  std::thread(stdin_reader, std::ref(loop), std::weak_ptr<Helper>(helper)).detach();
  loop.run();
  end_program();
}

}  // namespace qv

/*
 * Sends opening requests through a replaceable hook and wraps the process runner for short
 * commands.
 */
#include "app/system_programs.h"

#include <chrono>

#include "common/hook_slot.h"
#include "common/json_record.h"
#include "common/process_runner.h"
#include "common/text.h"

namespace qv {

namespace {

std::optional<std::string> start_system_opener(const std::string& target) {
  const int error = start_detached("/usr/bin/open", {target});
  if (error == 0) return std::nullopt;
  return os_error_text(error);
}

// Made on first use, so it already holds the default opener whichever caller comes first.
HookSlot<SystemOpener>& opener_slot() {
  static HookSlot<SystemOpener> slot{start_system_opener};
  return slot;
}

}  // namespace

void set_system_opener(SystemOpener opener) {
  // An empty opener puts the default back; calling an empty std::function would throw.
  opener_slot().set(opener ? std::move(opener) : start_system_opener);
}

std::optional<std::string> open_with_system(const std::string& target) { return opener_slot().get()(target); }

std::string run_command(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun run;
  run.program = program;
  run.args = args;
  // These programs answer at once; a hung one must not hold up the overview for ever.
  run.time_limit = std::chrono::seconds(10);
  const ProgramResult result = run_program(run);
  // The exit status is not looked at, so a program that started and then failed still gives
  // whatever it printed.
  if (!result.started) return {};
  return trim_unicode(utf8_lossy(result.out));
}

}  // namespace qv

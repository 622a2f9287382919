#include "commands/dispatcher.h"

#include <exception>

#include "commands/argument_reader.h"
#include "commands/command_runner.h"
#include "commands/command_table.h"
#include "common/task_pool.h"

namespace qv {

using ojson = nlohmann::ordered_json;

namespace {

std::string abnormal_end_text(const char* what) {
  return std::string("The command stopped unexpectedly: ") + what;
}

// Reads the arguments, runs the body and gives the one outcome; nothing escapes.
Outcome run_entry(const CommandEntry& entry, const ojson& args, AppState& state) {
  try {
    auto read = read_arguments(entry, args);
    if (auto* problem = std::get_if<std::string>(&read)) return Outcome::refusal(std::move(*problem));
    Outcome outcome = entry.body(std::get<Arguments>(read), state);
    if (outcome.ok) {
      // The bridge writes the answer as JSON text; text that cannot be written becomes the refusal here,
      // so the page still gets exactly one outcome.
      (void)outcome.value.dump();
    }
    return outcome;
  } catch (const std::exception& error) {
    return Outcome::refusal(abnormal_end_text(error.what()));
  } catch (...) {
    return Outcome::refusal(abnormal_end_text("unknown failure"));
  }
}

void deliver(const Resolver& resolve, Outcome outcome) {
  if (resolve) resolve(outcome.ok, std::move(outcome.value));
}

}  // namespace

void run_command_entry(const CommandEntry& entry, AppState& state, CommandMessage message) {
  if (entry.runs == Runs::window) {
    deliver(message.resolve, run_entry(entry, message.args, state));
    return;
  }
  const Resolver resolve = message.resolve;
  try {
    run_on_pool([&entry, state, message = std::move(message)]() mutable {
      deliver(message.resolve, run_entry(entry, message.args, state));
    });
  } catch (const std::exception& error) {
    // The pool could not take the work (no thread could be started), so it never runs: answer here.
    deliver(resolve, Outcome::refusal(abnormal_end_text(error.what())));
  }
}

bool dispatch_command(AppState& state, CommandMessage message) {
  const CommandEntry* entry = find_command(message.name);
  if (!entry) return false;
  run_command_entry(*entry, state, std::move(message));
  return true;
}

}  // namespace qv

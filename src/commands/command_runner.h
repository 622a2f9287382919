#pragma once
// Runs one entry of the command table for one call: a window entry at once on the calling thread,
// a task entry on the task pool. The resolver is called exactly once, whatever the body does.
// The entry must outlive the call (the table's entries live as long as the process).
#include "commands/command.h"
#include "commands/dispatcher.h"

namespace qv {

void run_command_entry(const CommandEntry& entry, AppState& state, CommandMessage message);

}  // namespace qv

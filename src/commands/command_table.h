#pragma once
// The one table of every command the page may call. Each subsystem's commands join it in
// command_table.cpp (a line each) once their bodies exist.
#include <span>
#include <string_view>

#include "commands/command.h"

namespace qv {

std::span<const CommandEntry> command_table();
// The entry with exactly this name (case counts), or nullptr.
const CommandEntry* find_command(std::string_view name);

}  // namespace qv

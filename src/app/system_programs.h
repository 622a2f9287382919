#pragma once
// Opening a path or link with the system, and running a quick system program for its output.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Starts the system's opener with the target (a folder path or a "mailto:" link) without waiting.
// Gives nothing once it started, or "{message} (os error {n})" when it could not be started.
std::optional<std::string> open_with_system(const std::string& target);

// The opener used by open_with_system. The default starts "/usr/bin/open" through the process
// runner; the desktop shell installs the desktop's own opener at start-up.
using SystemOpener = std::function<std::optional<std::string>(const std::string& target)>;
void set_system_opener(SystemOpener opener);

// Runs the program (absolute path, no shell, empty standard input, 10 second limit) and answers its
// standard output as UTF-8 (invalid bytes replaced) trimmed at both ends; empty when it cannot start.
std::string run_command(const std::string& program, const std::vector<std::string>& args);

}  // namespace qv

#include "mac/share_login_keychain.h"

#include "common/process_runner.h"
#include "mac/script_quote.h"

namespace qv {

namespace {

// A line break would end the command early and start another; the Keychain program reads each
// value only up to a NUL, so one would keep a shorter password than the one that logged in.
bool cannot_carry(const std::string& text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

std::optional<std::string> keychain_add_command(const std::string& user, const std::string& server,
                                                const std::string& password) {
  if (cannot_carry(user) || cannot_carry(server) || cannot_carry(password)) return std::nullopt;
  return "add-internet-password -U -a " + shell_quote(user) + " -s " + shell_quote(server) + " -r \"smb \" -l " +
         shell_quote(server) + " -w " + shell_quote(password) + "\n";
}

void remember_share_login(const std::string& user, const std::string& server, const std::string& password) {
  std::optional<std::string> command = keychain_add_command(user, server, password);
  if (!command) return;
  ProgramRun run;
  run.program = "/usr/bin/security";
  run.args = {"-i"};
  run.stdin_text = std::move(*command);
  run.time_limit = kKeychainTimeLimit;
  run_program(run);
}

}  // namespace qv

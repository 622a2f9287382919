#include "mac/share_login_keychain.h"

#include "common/process_runner.h"
#include "mac/script_quote.h"

namespace qv {

namespace {

bool has_line_break(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

std::optional<std::string> keychain_add_command(const std::string& user, const std::string& server,
                                                const std::string& password) {
  if (has_line_break(user) || has_line_break(server) || has_line_break(password)) return std::nullopt;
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

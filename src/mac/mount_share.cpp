/*
 * Builds a one-line AppleScript and feeds it to osascript, then turns the way the run ended into a
 * MountOutcome. Success means only that the runner exited with 0; where the share was mounted is
 * not reported.
 */
#include "mac/mount_share.h"

#include "common/json_record.h"
#include "common/process_runner.h"
#include "common/text.h"
#include "mac/script_quote.h"
#include "mac/share_address.h"

namespace qv {

std::string mount_script(const std::string& server, const std::string& share, const std::optional<std::string>& user,
                         const std::optional<std::string>& password) {
  std::string script = "mount volume " + applescript_quote("smb://" + server + "/" + escape_spaces_for_url(share));
  if (user && password) {
    script += " as user name " + applescript_quote(*user) + " with password " + applescript_quote(*password);
  }
  return script;
}

MountOutcome mount_share(const std::string& server, const std::string& share, const std::optional<std::string>& user,
                         const std::optional<std::string>& password, std::chrono::seconds time_limit) {
  ProgramRun run;
  run.program = "/usr/bin/osascript";
  // The "-" makes osascript read the script from standard input, where stdin_text puts it.
  run.args = {"-"};
  run.stdin_text = mount_script(server, share, user, password);
  run.time_limit = time_limit;
  ProgramResult result = run_program(run);

  // The order matters: the exit code is worth reading only after a run that started and ended
  // within its time.
  if (!result.started) return {false, os_error_text(result.start_errno)};
  if (result.timed_out) return {false, "timed out (-1712)"};
  if (result.exit_code == 0) return {true, ""};
  // Error text that is not valid UTF-8 is dropped, so a failed mount can have an empty error.
  std::string error = is_valid_utf8(result.err) ? trim_unicode(result.err) : std::string();
  return {false, error};
}

}  // namespace qv

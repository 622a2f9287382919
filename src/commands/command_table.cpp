/*
 * Binds each command name to the thread it runs on, its typed parameters and a short body that
 * calls the subsystem doing the work. The list is built once and then stays fixed, so
 * command_table and find_command can hand out views and pointers into it. A body reads its
 * arguments by name, so the name and kind it asks for must match the declaration beside it; a
 * mismatch compiles and throws only when the command is called. Some failures come back as
 * refusals, while others travel inside an answer, depending on what the called function returns.
 */
#include "commands/command_table.h"

#include <algorithm>
#include <vector>

#include "commands/desktop_commands.h"
#include "app/history.h"
#include "commands/job_commands.h"
#include "commands/overview.h"
#include "app/run_blocking.h"
#include "app/save_settings.h"
#include "app/terms.h"
#include "commands/terms_commands.h"
#include "engine/backup/action_reply.h"
#include "engine/backup/backup_job.h"
#include "commands/destination_commands.h"
#include "commands/drive_commands.h"
#include "commands/reading_commands.h"
#include "mac/cloud_folders.h"
#include "mac/network_shares.h"
#include "phone/job/phone_job.h"
#include "commands/phone_list_commands.h"
#include "phone/job/phone_settings.h"
#include "report/report_actions.h"
#include "report/report_command.h"
#include "updates/update_checker.h"

namespace qv {

namespace {

using ojson = nlohmann::ordered_json;
using P = ParamKind;

// Every command the page may call: exact name, where it runs, parameters in order, body.
// A subsystem's commands join here, one line each, once their bodies exist.
const std::vector<CommandEntry>& table() {
  // Built on the first call, which C++ makes safe when several threads arrive at once. It is const
  // because pointers to its entries are handed out, and adding an entry later could move them all.
  static const std::vector<CommandEntry> entries{
      // The job and progress records.
      {"job_status", Runs::window, {}, [](const Arguments&, AppState& state) { return Outcome::answer(job_status(state)); }},
      {"pause_job", Runs::window, {{"on", P::flag}},
       [](const Arguments& args, AppState& state) {
         // One command serves both values of the flag, and the page gets null back rather than the
         // new state; job_status is what tells that.
         pause_job(state, args.flag("on"));
         return Outcome::answer();
       }},
      {"clear_job", Runs::window, {},
       [](const Arguments&, AppState& state) {
         clear_job(state);
         return Outcome::answer();
       }},

      {"start_backup", Runs::window, {},
       [](const Arguments&, AppState& state) {
         // Runs on the window's thread, so the call has to return soon. The job and progress
         // records passed in are the ones kept in the application state, and a text given back
         // becomes the refusal.
         return Outcome::from_error(start_backup_job(state.job, state.progress));
       }},

      // Reading the backup and getting files back.
      {"find_files", Runs::task, {{"query", P::text}},
       [](const Arguments& args, AppState&) { return find_files_command(args.text("query")); }},
      {"browse", Runs::task, {{"path", P::text}},
       [](const Arguments& args, AppState&) { return browse_command(args.text("path")); }},
      {"home_files", Runs::task, {}, [](const Arguments&, AppState&) { return home_files_command(); }},
      {"start_restore", Runs::window, {{"path", P::text}, {"name", P::text}, {"into", P::optional_text}},
       [](const Arguments& args, AppState& state) {
         // An optional_text parameter may be null but not left out: a call with only path and name
         // is refused with "missing value" for `into` before this body runs.
         return start_restore_command(state, args.text("path"), args.text("name"), args.optional_text("into"));
       }},

      // Folders on the computer.
      {"user_folders", Runs::window, {}, [](const Arguments&, AppState&) { return user_folders_command(); }},
      {"folder_size", Runs::task, {{"path", P::text}},
       [](const Arguments& args, AppState&) { return folder_size_command(args.text("path")); }},
      {"plan_estimate", Runs::task, {{"settings", P::settings}},
       [](const Arguments& args, AppState&) { return plan_estimate_command(args.settings("settings")); }},
      {"home_backup_copies", Runs::task, {{"path", P::text}},
       [](const Arguments& args, AppState&) { return home_backup_copies_command(args.text("path")); }},
      {"find_folders", Runs::task, {{"query", P::text}},
       [](const Arguments& args, AppState&) { return find_folders_command(args.text("query")); }},
      {"pick_folder", Runs::task, {{"start", P::optional_text}, {"title", P::optional_text}},
       [](const Arguments& args, AppState&) {
         // Null reaches the command as an empty optional, which stays distinct from an empty
         // string.
         return pick_folder_command(args.optional_text("start"), args.optional_text("title"));
       }},

      // Drives and the destination.
      {"drives", Runs::window, {}, [](const Arguments&, AppState&) { return Outcome::answer(drives_answer()); }},
      {"eject_now", Runs::task, {}, [](const Arguments&, AppState&) { return eject_now(); }},
      {"set_destination", Runs::task, {{"root", P::text}, {"kind", P::text}, {"label", P::text}, {"folder", P::text}},
       [](const Arguments& args, AppState&) {
         // A failure here is still an answer: the outcome's ok is true and the ActionReply inside
         // tells the page what went wrong. All four arguments are strings, so a swapped pair would
         // compile; keep them in the order root, kind, label, folder.
         return Outcome::answer(write_action_reply(
             set_destination(args.text("root"), args.text("kind"), args.text("label"), args.text("folder"))));
       }},
      {"backup_folder_verdict", Runs::task, {{"root", P::text}, {"folder", P::text}},
       [](const Arguments& args, AppState&) {
         // A folder that can't be used is a normal answer with the verdict "refused". A root that
         // is not a full path is different: the function throws std::invalid_argument, so no
         // answer is made.
         return Outcome::answer(backup_folder_verdict(args.text("root"), args.text("folder")));
       }},
      {"rename_backup_folder", Runs::task, {{"name", P::text}},
       [](const Arguments& args, AppState& state) {
         // Needs the shared job because the rename holds its mutex while the folder and the
         // settings change, and is turned down while a job runs.
         return Outcome::answer(write_action_reply(rename_backup_folder(args.text("name"), state.job)));
       }},

      // The overview of the Home screen.
      {"overview", Runs::task, {},
       [](const Arguments&, AppState&) { return Outcome::answer(overview_json(build_overview())); }},

      // Settings, history and terms.
      {"save_settings", Runs::window, {{"settings", P::settings}},
       [](const Arguments& args, AppState&) { return Outcome::from_error(save_settings(args.settings("settings"))); }},
      {"history", Runs::window, {},
       [](const Arguments&, AppState&) {
         // Made an array explicitly, since a default JSON value is null: with no runs the page
         // gets [] and can loop over it as usual.
         ojson runs = ojson::array();
         for (const Run& run : load_history()) runs.push_back(run_json(run));
         return Outcome::answer(std::move(runs));
       }},
      {"terms_info", Runs::window, {}, [](const Arguments&, AppState&) { return Outcome::answer(terms_info()); }},
      {"accept_terms", Runs::window, {{"version", P::u32}},
       [](const Arguments& args, AppState&) {
         // The version from the page is not stored as it comes. With edition 3 current, a 9 counts
         // as 3; with 2 already stored, a 1 leaves 2 in place.
         return Outcome::from_error(record_terms_accepted(args.u32("version")));
       }},
      {"decline_terms", Runs::window, {},
       [](const Arguments&, AppState&) { return Outcome::from_error(decline_terms()); }},

      // Updates.
      {"check_updates_now", Runs::task, {},
       [](const Arguments&, AppState& state) { return Outcome::answer(check_updates_now(state)); }},

      // The desktop.
      {"email_quorvale", Runs::window, {},
       [](const Arguments&, AppState&) { return Outcome::from_error(email_quorvale()); }},
      {"open_store", Runs::window, {{"app", P::text}},
       [](const Arguments&, AppState&) { return Outcome::refusal(open_store_refusal()); }},
      {"open_folder", Runs::window, {{"path", P::text}},
       [](const Arguments& args, AppState&) { return Outcome::from_error(open_folder(args.text("path"))); }},

      // Places for the backup.
      {"cloud_folders", Runs::task, {},
       [](const Arguments&, AppState&) { return Outcome::answer(cloud_folders_json(find_cloud_folders())); }},
      {"connect_share", Runs::task,
       {{"path", P::text}, {"user", P::text}, {"password", P::text}, {"remember", P::flag}},
       [](const Arguments& args, AppState&) {
         // The result of connecting is packed into an answer, so the page has to read the reply
         // itself to learn how it went; the outcome's ok does not say.
         return Outcome::answer(share_reply_json(connect_share(args.text("path"), args.text("user"),
                                                               args.text("password"), args.flag("remember"))));
       }},

      // The phones plugged in, a look at one, the phone report, a phone's own copy and its switch.
      {"phones", Runs::task, {}, [](const Arguments&, AppState&) { return phones_command(); }},
      {"phone_look", Runs::task, {{"key", P::text}},
       [](const Arguments& args, AppState& state) { return phone_look_command(state, args.text("key")); }},
      {"phone_report", Runs::task, {}, [](const Arguments&, AppState&) { return phone_report_command(); }},
      {"start_phone_backup", Runs::window, {{"key", P::text}},
       [](const Arguments& args, AppState& state) {
         // Handed the same job and progress records as start_backup, so both kinds of job are
         // followed through one state.
         return Outcome::from_error(start_phone_job(state.job, state.progress, args.text("key")));
       }},
      {"set_phone", Runs::task, {{"key", P::text}, {"on", P::flag}},
       [](const Arguments& args, AppState&) {
         // Declared as a task, so any wait in this call holds up a pool thread and not the window.
         return Outcome::from_error(run_blocking_bool(args.text("key"), args.flag("on"), apply_set_phone));
       }},

      // The PC report and its one-click fixes.
      {"data_report", Runs::task, {{"force", P::flag}},
       [](const Arguments& args, AppState& state) { return Outcome::answer(data_report(args.flag("force"), state)); }},
      {"report_add_folder", Runs::task, {{"path", P::text}},
       [](const Arguments& args, AppState&) { return Outcome::from_error(report_add_folder(args.text("path"))); }},
      {"set_cloud_fetch", Runs::task, {{"on", P::flag}},
       [](const Arguments& args, AppState&) { return Outcome::from_error(set_cloud_fetch(args.flag("on"))); }},
  };
  return entries;
}

}  // namespace

// The span stays valid after the return because it views the static vector, not a copy.
std::span<const CommandEntry> command_table() { return table(); }

// Goes through the entries in order and gives the first match, so a second entry under a name
// already used could not be reached this way. The pointer belongs to the table and must not be
// freed.
const CommandEntry* find_command(std::string_view name) {
  // Has to be a reference: with a copy, the pointer returned below would dangle as soon as the
  // function ends.
  const auto& entries = table();
  const auto found =
      std::find_if(entries.begin(), entries.end(), [&](const CommandEntry& entry) { return entry.name == name; });
  // The end is checked first because it refers to no entry and must not be dereferenced. An
  // unknown name, such as "Browse" for "browse", gives nullptr, which the caller has to test for.
  return found == entries.end() ? nullptr : &*found;
}

}  // namespace qv

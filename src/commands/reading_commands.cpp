/*
 * Forwards the page's requests to the find, place, backup and restore engines and turns each
 * result into an Outcome. Calls that can end in a refusal sentence go through outcome_of or
 * from_error; the others wrap their JSON directly as an answer. Only the restore is handed the
 * shared job and progress records.
 */
#include "commands/reading_commands.h"

#include <variant>

#include "engine/find/browse.h"
#include "engine/find/file_finder.h"
#include "engine/place/folder_dialog.h"
#include "engine/place/folder_measure.h"
#include "engine/find/folder_search.h"
#include "engine/find/home_files.h"
#include "engine/backup/plan_estimate.h"
#include "engine/restore/restore.h"
#include "engine/place/scan_reach.h"
#include "engine/place/user_folders.h"

namespace qv {
namespace {

// The type held decides: a plain std::string is the refusal, while an answer that is itself text
// sits in the JSON type and is not mistaken for one.
Outcome outcome_of(std::variant<nlohmann::ordered_json, std::string> result) {
  if (auto* refusal = std::get_if<std::string>(&result)) return Outcome::refusal(std::move(*refusal));
  return Outcome::answer(std::get<nlohmann::ordered_json>(std::move(result)));
}

}  // namespace

Outcome find_files_command(const std::string& query) { return outcome_of(find_files(query)); }

Outcome browse_command(const std::string& path) { return outcome_of(browse(path)); }

Outcome home_files_command() { return outcome_of(home_files()); }

Outcome start_restore_command(AppState& state, const std::string& path, const std::string& name,
                              const std::optional<std::string>& into) {
  // These are the same records that job_status and pause_job work on.
  return Outcome::from_error(start_restore_job(state.job, state.progress, path, name, into));
}

Outcome user_folders_command() {
  nlohmann::ordered_json folders = nlohmann::ordered_json::array();
  for (const UserFolder& folder : user_folders()) folders.push_back(user_folder_json(folder));
  return Outcome::answer(std::move(folders));
}

Outcome folder_size_command(const std::string& path) { return Outcome::answer(folder_measure_json(folder_size(path))); }

Outcome plan_estimate_command(const Settings& plan) {
  return Outcome::answer(plan_estimate_json(estimate_plan(plan, load_settings().dest)));
}

Outcome home_backup_copies_command(const std::string& path) {
  return Outcome::answer(home_backup_copies(path));
}

Outcome find_folders_command(const std::string& query) {
  return Outcome::answer(folder_search_json(search_folders(query, folder_search_places())));
}

Outcome pick_folder_command(const std::optional<std::string>& start, const std::optional<std::string>& title) {
  const auto picked = pick_folder(start, title);
  // No folder picked is an ok answer of null, not a refusal.
  return Outcome::answer(picked ? nlohmann::ordered_json(*picked) : nlohmann::ordered_json(nullptr));
}

}  // namespace qv

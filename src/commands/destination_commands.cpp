#include "commands/destination_commands.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/flags.h"
#include "app/folder_size.h"
#include "app/history.h"
#include "app/settings.h"
#include "common/ascii_case.h"
#include "common/json_record.h"
#include "common/platform_roots.h"
#include "common/text.h"
#include "engine/backup_folder/mark.h"
#include "engine/backup_folder/blank_name.h"
#include "engine/backup_folder/name.h"
#include "engine/backup_sources.h"
#include "engine/destination.h"
#include "engine/destination_online.h"
#include "engine/backup_folder/known_folders.h"
#include "engine/backup_folder/judgement.h"
#include "common/path_components.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kWriteTestName = ".quorvale-write-test";

// Two names of one entry, as other capitals are on a volume that ignores case.
bool same_entry(const fs::path& a, const fs::path& b) {
  struct stat first {}, second {};
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

fs::path comparable(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? path : real;
}

// A backup folder must never be the home folder, nor be or hold a folder that the backup copies:
// the scan would treat the user's own files there as backup copies.
std::optional<std::string> covered_folder_refusal(const fs::path& backup_folder) {
  Settings settings = load_settings();
  fs::path folder = comparable(backup_folder);
  std::vector<fs::path> covered = folders_to_back_up(settings);
  if (auto home = home_folder()) covered.push_back(*home);
  for (const auto& user_folder : default_folders())
    for (const auto& source : folders_to_back_up(settings))
      if (within_components(comparable(user_folder.path), comparable(source))) covered.push_back(user_folder.path);
  for (const auto& path : covered)
    if (within_components(comparable(path), folder))
      return "The backup can't go in " + path_text(backup_folder) +
             ": that folder holds files that the backup copies. Pick another drive or folder name.";
  return std::nullopt;
}

std::string running_job_refusal(const std::string& kind) {
  if (kind == "restore")
    return "Files are being brought back from the backup. Rename the backup folder when that has finished.";
  return "A backup is running. Rename the backup folder when it has finished.";
}

std::optional<std::string> write_test(const fs::path& backup_folder) {
  fs::path test_file = backup_folder / std::string(kWriteTestName);
  std::string error = write_file_atomic(test_file, "ok");
  if (!error.empty()) return error;
  std::error_code ec;
  fs::remove(test_file, ec);
  return std::nullopt;
}

}  // namespace

ActionReply set_destination(const std::string& root, const std::string& kind, const std::string& label,
                            const std::string& folder) {
  // A relative root would name a folder under wherever this program happens to run.
  if (!fs::path(root).is_absolute() || !dest_space(Dest{root, kind, label, ""}))
    return ActionReply::failure(label + " can't be reached. Check that it is plugged in or connected.");
  if (root == "/")
    return ActionReply::failure(
        "Pick a drive other than this Mac's own drive. A backup on the same drive is lost when that drive fails.");

  // With no name given, a backup folder of ours on this drive is gone back to, whatever its name.
  const std::string chosen = trim_unicode(folder).empty() ? folder_for_blank_name(root) : folder;
  auto name = clean_folder_name(chosen);
  if (!name) return ActionReply::failure(folder_name_refusal(chosen));

  Dest dest{root, kind, label, *name};
  fs::path backup_folder = backup_folder_path(dest);
  if (auto refusal = covered_folder_refusal(backup_folder)) return ActionReply::failure(*refusal);

  std::error_code ec;
  bool already_there = fs::is_directory(backup_folder, ec) && holds_more_than_its_mark(backup_folder);
  const FolderVerdict verdict = judge_backup_folder(backup_folder);
  if (verdict.standing == FolderStanding::anothers_backup)
    return ActionReply::failure("The folder " + path_text(backup_folder) + " holds " + anothers_backup_words(verdict) +
                                ". Pick another name, so that each backup keeps to its own folder.");
  if (!verdict.may_hold_the_backup())
    return ActionReply::failure("There is already a folder called " + path_text(backup_folder) +
                                " there with other files in it. Pick another name, so that the backup never moves "
                                "files that are not its own.");
  fs::create_directories(backup_folder, ec);
  if (ec) return ActionReply::failure("Could not make the folder " + path_text(backup_folder) + ": " + os_error_text(ec.value()));
  if (auto error = write_test(backup_folder))
    return ActionReply::failure("Can't save files in " + path_text(backup_folder) + ": " + *error);

  if (auto error = update_settings([&](Settings& settings) { settings.dest = dest; }))
    return ActionReply::failure(*error);
  remember_backup_folder(backup_folder);
  forget_backup_index_and_rebuild();

  std::string shown = path_text(backup_folder);
  if (already_there) return {true, "found", shown + " is already there. New backups add to it.", shown};
  return {true, "created", "Your backups go in " + shown + ".", shown};
}

std::string blank_name_folder(const std::string& root) {
  if (!fs::path(root).is_absolute() || root.find('\0') != std::string::npos) return default_backup_folder_name();
  return folder_for_blank_name(root);
}

ActionReply rename_backup_folder(const std::string& name, const SharedJob& job) {
  Settings settings = load_settings();
  if (!settings.dest) return ActionReply::failure("Pick where to keep the backup first.");
  auto cleaned = clean_folder_name(name);
  if (!cleaned) return ActionReply::failure(folder_name_refusal(name));

  const Dest& stored = *settings.dest;
  Dest renamed = stored;
  renamed.folder = *cleaned;
  fs::path old_path = backup_folder_path(stored), new_path = backup_folder_path(renamed);
  if (same_components(old_path, new_path)) return {true, "found", "", path_text(new_path)};

  if (!dest_space(stored))
    return ActionReply::failure(dest_unreachable_text(stored) +
                                " To rename the backup folder, the drive has to be plugged in.");
  bool only_capitals = ascii_iequals(old_path.native(), new_path.native()) && same_entry(old_path, new_path);
  if (entry_exists(new_path) && !only_capitals)
    return ActionReply::failure("There is already a folder called " + path_text(new_path) + " there. Pick another name.");

  // A running job holds the backup folder by its name: the folder is renamed only while none runs,
  // and none starts until the folder and the settings agree again.
  std::unique_lock hold(job->mutex);
  if (job->value.running) return ActionReply::failure(running_job_refusal(job->value.kind));
  std::error_code ec;
  bool moved = false;
  if (entry_exists(old_path)) {
    fs::rename(old_path, new_path, ec);
    if (ec)
      return ActionReply::failure("Could not rename the folder (close any window showing it and try again): " +
                                  os_error_text(ec.value()));
    moved = true;
  }
  if (auto error = update_settings([&](Settings& s) { s.dest = renamed; })) {
    // Keep the folder and the settings in step: a backup must not start a new folder under the old name.
    if (moved) fs::rename(new_path, old_path, ec);
    return ActionReply::failure(*error);
  }
  // What Home tells of the last backup goes with the folder; no job can write it meanwhile.
  move_recent(old_path, new_path);
  if (job->value.folder == path_text(old_path)) job->value.folder = path_text(new_path);
  hold.unlock();
  rename_remembered_backup_folder(old_path, new_path);
  clear_folder_size_cache();
  forget_report();
  return {true, "renamed", "The backup folder is now " + path_text(new_path) + ".", path_text(new_path)};
}

}  // namespace qv

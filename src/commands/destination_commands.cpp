#include "commands/destination_commands.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/flags.h"
#include "app/folder_size.h"
#include "app/history.h"
#include "app/settings.h"
#include "common/json_record.h"
#include "common/platform_roots.h"
#include "common/text.h"
#include "commands/backup_folder_choice.h"
#include "common/path_components.h"
#include "engine/backup_folder/anchor.h"
#include "engine/backup_folder/judgement.h"
#include "engine/backup_folder/known_folders.h"
#include "engine/backup_folder/name.h"
#include "engine/backup_folder/respelling.h"
#include "engine/backup_folder/backup_folder_lock.h"
#include "engine/scan/drive_landing.h"
#include "engine/scan/left_out_names.h"
#include "engine/backup_folder/destination.h"
#include "engine/backup_folder/destination_online.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kWriteTestName = ".quorvale-write-test";

// Renames the backup folder; where the drive takes both names for it, through a temporary name.
int move_backup_folder(const fs::path& from, const fs::path& to, bool respelling) {
  if (respelling) return respell_backup_folder(from.parent_path(), from, to);
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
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

  const BackupFolderChoice choice = choose_backup_folder(root, folder);
  if (choice.refusal) return ActionReply::failure(*choice.refusal);
  const Dest dest{root, kind, label, choice.name};
  const fs::path& backup_folder = choice.folder;
  std::error_code ec;
  fs::create_directories(backup_folder, ec);
  if (ec) return ActionReply::failure("Could not make the folder " + path_text(backup_folder) + ": " + os_error_text(ec.value()));
  if (auto error = write_test(backup_folder))
    return ActionReply::failure("Can't save files in " + path_text(backup_folder) + ": " + *error);

  if (auto error = update_settings([&](Settings& settings) { settings.dest = dest; }))
    return ActionReply::failure(*error);
  remember_backup_folder(backup_folder);
  forget_backup_index_and_rebuild();

  std::string shown = path_text(backup_folder);
  if (choice.already_there) return {true, "found", shown + " is already there. New backups add to it.", shown};
  return {true, "created", "Your backups go in " + shown + ".", shown};
}

ojson backup_folder_verdict(const std::string& root, const std::string& folder) {
  if (!fs::path(root).is_absolute() || root.find('\0') != std::string::npos)
    throw std::invalid_argument("The place " + root + " is not a folder's full path.");
  return backup_folder_choice_json(choose_backup_folder(root, folder));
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
  const fs::path root = old_path.parent_path();
  {
    FileDescriptor held(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (held.valid()) finish_cut_short_respelling(held, root, old_path);
  }
  // Another drive of the same name may stand at the place: only a folder that may hold this backup
  // is renamed, and an empty one, or none, is left where it is while the new name is recorded.
  const FolderVerdict verdict = judge_backup_folder(old_path);
  if (auto not_ours = not_this_backup_words(old_path, verdict))
    return ActionReply::failure(*not_ours +
                                ": another drive may be plugged in under the same name. Nothing was renamed.");
  // The drive itself says what the new name is there: nothing yet, the backup folder itself (it
  // takes both spellings for one), or another entry.
  const std::vector<std::string> listed = names_listed_for(root, new_path.filename().native());
  const bool respelling = listed == std::vector<std::string>{old_path.filename().string()};
  if (!listed.empty() && !respelling)
    return ActionReply::failure("There is already a folder called " + path_text(root / listed.front()) +
                                " there. Pick another name.");

  // A running job holds the backup folder by its name: the folder is renamed only while none runs,
  // and none starts until the folder and the settings agree again. A job of another program holds
  // the folder's lock.
  std::unique_lock hold(job->mutex);
  if (job->value.running) return ActionReply::failure(running_job_refusal(job->value.kind));
  const bool moved = verdict.standing != FolderStanding::absent;
  BackupFolderAnchor anchor;
  BackupFolderLock lock;
  if (moved && anchor.take(old_path.parent_path(), old_path) == 0 &&
      lock.take(anchor) == BackupFolderLock::Outcome::in_use)
    return ActionReply::failure("The backup folder " + path_text(old_path) +
                                " is in use by another program or user of this Mac. Rename it once that is done.");
  if (moved) {
    // Under the temporary name the folder is taken back only by its mark.
    if (respelling) remember_backup_folder(old_path);
    if (int error = move_backup_folder(old_path, new_path, respelling))
      return ActionReply::failure("Could not rename the folder (close any window showing it and try again): " +
                                  os_error_text(error));
  }
  if (auto error = update_settings([&](Settings& s) { s.dest = renamed; })) {
    // Keep the folder and the settings in step: a backup must not start a new folder under the old name.
    if (moved) move_backup_folder(new_path, old_path, respelling);
    return ActionReply::failure(*error);
  }
  // What Home tells of the last backup goes with the folder; no job can write it meanwhile.
  move_recent(old_path, new_path);
  move_left_out_names(old_path, new_path);
  if (job->value.folder == path_text(old_path)) job->value.folder = path_text(new_path);
  hold.unlock();
  rename_remembered_backup_folder(old_path, new_path);
  clear_folder_size_cache();
  forget_report();
  return {true, "renamed", "The backup folder is now " + path_text(new_path) + ".", path_text(new_path)};
}

}  // namespace qv

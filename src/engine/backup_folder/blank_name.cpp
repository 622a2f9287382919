#include "engine/backup_folder/blank_name.h"

#include <optional>
#include <system_error>

#include "common/text.h"
#include "engine/backup_folder/mark.h"
#include "engine/backup_folder/name.h"
#include "engine/backup_folder/known_folders.h"
#include "engine/backup_folder/judgement.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr int kMostNumbers = 999;

// The folder modified last; one whose time cannot be read is older than any with a time, and the
// one listed later wins a tie.
class Newest {
 public:
  void offer(const fs::directory_entry& entry) {
    std::error_code error;
    const auto time = fs::last_write_time(entry.path(), error);
    const std::optional<fs::file_time_type> when = error ? std::nullopt : std::optional(time);
    if (name_ && !(when && (!time_ || *when >= *time_)) && (when || time_)) return;
    name_ = path_text(entry.path().filename());
    time_ = when;
  }
  const std::optional<std::string>& name() const { return name_; }

 private:
  std::optional<std::string> name_;
  std::optional<fs::file_time_type> time_;
};

}  // namespace

std::string folder_for_blank_name(const fs::path& root) {
  if (auto ours = proven_backup_folder_in(root)) return *ours;
  Newest unrecorded;
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code status_error;
    if (!it->is_directory(status_error) || it->is_symlink(status_error)) continue;
    if (!read_backup_folder_mark(it->path())) continue;
    if (judge_backup_folder(it->path()).standing == FolderStanding::ours_unrecorded) unrecorded.offer(*it);
  }
  if (unrecorded.name()) return *unrecorded.name();
  // A folder proven ours was found above; any other folder is passed over, a backup from before
  // marks too: which computer's it is, nothing tells.
  const std::string today = default_backup_folder_name();
  for (int number = 1; number <= kMostNumbers; ++number) {
    const std::string name = number == 1 ? today : today + " (" + std::to_string(number) + ")";
    const FolderVerdict verdict = judge_backup_folder(root / name);
    if (verdict.standing == FolderStanding::absent || verdict.is_proven_ours()) return name;
  }
  return today;
}

}  // namespace qv

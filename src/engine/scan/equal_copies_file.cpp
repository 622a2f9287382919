/*
 * Loads and saves a backup folder's memo of equal copies, finding its file through the id in the
 * folder's mark, so without a readable mark nothing is loaded or saved.
 */
#include "engine/scan/equal_copies_file.h"

#include "app/settings.h"
#include "common/own_record_file.h"
#include "common/json_record.h"
#include "engine/backup_folder/mark.h"
#include "engine/copy/equal_copies_text.h"

namespace qv {

std::filesystem::path equal_copies_path(const std::string& mark_id) {
  return data_dir() / "equal-copies" / (mark_id + ".txt");
}

std::vector<EqualCopy> load_equal_copies(const std::filesystem::path& backup_folder) {
  const auto mark = read_backup_folder_mark(backup_folder);
  if (!mark) return {};
  const auto text = read_small_file(equal_copies_path(mark->id), kMostEqualCopiesBytes);
  if (!text) return {};
  auto entries = read_equal_copies_text(*text);
  // Text that does not parse counts as an empty memo.
  return entries ? std::move(*entries) : std::vector<EqualCopy>{};
}

void save_equal_copies(const std::filesystem::path& backup_folder, const EqualCopies& memo) {
  // An unchanged memo returns before the mark is read.
  if (!memo.differs_from_before()) return;
  const auto mark = read_backup_folder_mark(backup_folder);
  if (!mark) return;
  write_file_atomic(equal_copies_path(mark->id), equal_copies_text(memo.kept()));
}

}  // namespace qv

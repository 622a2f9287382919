#include "engine/backup_folder/known_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/record_fields.h"
#include "app/settings.h"
#include "common/json_record.h"
#include "common/path_components.h"
#include "common/text.h"
#include "engine/backup_folder/mark.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMostRemembered = 256;

std::mutex& record_lock() {
  static std::mutex lock;
  return lock;
}

// A folder the backup used: its path as text (bytes that are not UTF-8 replaced), when the folder
// was made, and the id of its mark.
struct Known {
  std::string path;
  int64_t made = 0;  // nanoseconds since 1970; 0 when the system does not keep it
  std::string mark;  // empty when it was remembered before folders were marked
};

int64_t made_time(const fs::path& folder) {
  struct statx status {};
  if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &status) != 0 || !(status.stx_mask & STATX_BTIME)) return 0;
  return status.stx_btime.tv_sec * 1'000'000'000LL + status.stx_btime.tv_nsec;
}

bool same_path(const Known& known, const fs::path& folder) {
  return same_components(fs::path(known.path), fs::path(path_text(folder)));
}

struct Record {
  std::vector<Known> folders;  // oldest first
  bool unreadable = false;     // there, but not a record: kept aside before it is replaced
};

Record read_record() {
  const FileText file = read_file_text(remembered_backup_folders_path());
  if (!file.ok) return {{}, !file.missing};
  const auto json = parse_record_text(file.text);
  Record record;
  const auto f = json && json->is_object() ? RecordFields::open(*json, {"folders"}) : std::nullopt;
  const bool read = f && read_list((*f)[0], record.folders, [](const ojson& element, Known& known) {
    const auto fields = RecordFields::open(element, {"path", "made", "mark"});
    return fields && read_field((*fields)[0], known.path) && read_field((*fields)[1], known.made) &&
           read_field((*fields)[2], known.mark);
  });
  if (!read) return {{}, true};
  return record;
}

void write_record(Record record) {
  auto& folders = record.folders;
  if (folders.size() > kMostRemembered) folders.erase(folders.begin(), folders.end() - kMostRemembered);
  if (record.unreadable && !keep_aside_before_replacing(remembered_backup_folders_path()).empty()) return;
  ojson list = ojson::array();
  for (const Known& known : folders) list.push_back({{"path", known.path}, {"made", known.made}, {"mark", known.mark}});
  write_file_atomic(remembered_backup_folders_path(), ojson{{"folders", std::move(list)}}.dump());
}

// What a folder holds that can prove it ours.
struct Evidence {
  FoundMark found;
  int64_t made = 0;

  explicit Evidence(const fs::path& folder) : found(find_backup_folder_mark(folder)), made(made_time(folder)) {}

  // Where there is a readable mark, the mark decides; the birth time proves only a folder without
  // one, or whose mark cannot be read.
  bool proves(const Known& known, const fs::path& folder) const {
    if (found.mark) return known.mark == found.mark->id;
    return known.made != 0 && made != 0 && known.made == made && same_path(known, folder);
  }
};

// The position in the record of the newest entry the folder proves itself to be, if any.
std::optional<size_t> proven_entry(const Record& record, const Evidence& evidence, const fs::path& folder) {
  for (size_t i = record.folders.size(); i-- > 0;)
    if (evidence.proves(record.folders[i], folder)) return i;
  return std::nullopt;
}

std::optional<size_t> proven_entry(const Record& record, const fs::path& folder) {
  return proven_entry(record, Evidence(folder), folder);
}

}  // namespace

fs::path remembered_backup_folders_path() { return data_dir() / "backup-folders.json"; }

void remember_backup_folder(const fs::path& folder) {
  std::lock_guard hold(record_lock());
  Record record = read_record();
  const Evidence evidence(folder);
  const auto kept = proven_entry(record, evidence, folder);
  std::optional<std::string> mark;
  switch (evidence.found.state) {
    case MarkState::readable: {
      const BackupFolderMark& found = *evidence.found.mark;
      if (!found.owner) {
        // A bare id of ours keeps its id and learns whose it is; another's is never written over.
        if (!kept) return;
        mark = rewrite_backup_folder_mark(folder, found.id);
      } else if (!kept && !same_computer_and_user(*found.owner, this_backup_owner())) {
        return;
      }
      if (!mark) mark = found.id;
      break;
    }
    case MarkState::none:
      mark = place_new_backup_folder_mark(folder);
      break;
    case MarkState::unreadable:
      // Only a folder the record proves ours by its birth gets its mark written anew.
      if (!kept) return;
      mark = rewrite_backup_folder_mark(folder, record.folders[*kept].mark);
      break;
  }
  const Known now{path_text(folder), evidence.made, mark.value_or("")};
  if (!record.folders.empty()) {
    const Known& last = record.folders.back();
    if (same_path(last, folder) && last.made == now.made && last.mark == now.mark) return;
  }
  // Every folder of ours is kept by its id: two drives of one name rotated at one place are both
  // ours. Only this folder's own entries give way: by its id, or, from before marks, by its birth.
  std::erase_if(record.folders, [&](const Known& known) {
    if (!now.mark.empty() && known.mark == now.mark) return true;
    return known.mark.empty() && now.made != 0 && known.made == now.made && same_path(known, folder);
  });
  record.folders.push_back(now);
  write_record(std::move(record));
}

void rename_remembered_backup_folder(const fs::path& from, const fs::path& to) {
  std::lock_guard hold(record_lock());
  Record record = read_record();
  // The folder is at its new path now: it names its entry by its mark, or by its birth at the old path.
  const Evidence evidence(to);
  const auto known = std::find_if(record.folders.rbegin(), record.folders.rend(),
                                  [&](const Known& entry) { return evidence.proves(entry, from); });
  if (known == record.folders.rend()) return;  // not one of ours
  Known moved = *known;
  moved.path = path_text(to);
  record.folders.erase(std::next(known).base());
  record.folders.push_back(moved);
  write_record(std::move(record));
}

bool is_proven_backup_folder(const fs::path& folder) {
  std::lock_guard hold(record_lock());
  return proven_entry(read_record(), folder).has_value();
}

std::optional<std::string> proven_backup_folder_in(const fs::path& root) {
  std::lock_guard hold(record_lock());
  const Record record = read_record();
  if (record.folders.empty()) return std::nullopt;
  std::optional<std::string> best;
  std::optional<size_t> best_entry;
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code status_error;
    if (!it->is_directory(status_error) || it->is_symlink(status_error)) continue;
    const auto entry = proven_entry(record, it->path());
    if (entry && (!best_entry || *entry > *best_entry)) {
      best = path_text(it->path().filename());
      best_entry = entry;
    }
  }
  return best;
}

}  // namespace qv

#include "engine/known_backup_folders.h"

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
#include "common/text.h"
#include "engine/path_components.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMostRemembered = 256;

std::mutex& record_lock() {
  static std::mutex lock;
  return lock;
}

// A folder the backup made: its path as text (bytes that are not UTF-8 replaced) and when the
// folder was made, which tells it from a folder of the same path on another drive.
struct Known {
  std::string path;
  int64_t made = 0;  // nanoseconds since 1970; 0 when the system does not keep it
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
    const auto fields = RecordFields::open(element, {"path", "made"});
    return fields && read_field((*fields)[0], known.path) && read_field((*fields)[1], known.made);
  });
  if (!read) return {{}, true};
  return record;
}

void write_record(Record record) {
  auto& folders = record.folders;
  if (folders.size() > kMostRemembered) folders.erase(folders.begin(), folders.end() - kMostRemembered);
  if (record.unreadable && !keep_aside_before_replacing(remembered_backup_folders_path()).empty()) return;
  ojson list = ojson::array();
  for (const Known& known : folders) list.push_back({{"path", known.path}, {"made", known.made}});
  write_file_atomic(remembered_backup_folders_path(), ojson{{"folders", std::move(list)}}.dump());
}

void drop(std::vector<Known>& folders, const fs::path& folder) {
  std::erase_if(folders, [&](const Known& known) { return same_path(known, folder); });
}

}  // namespace

fs::path remembered_backup_folders_path() { return data_dir() / "backup-folders.json"; }

void remember_backup_folder(const fs::path& folder) {
  const Known now{path_text(folder), made_time(folder)};
  std::lock_guard hold(record_lock());
  Record record = read_record();
  if (!record.folders.empty() && same_path(record.folders.back(), folder) && record.folders.back().made == now.made)
    return;
  drop(record.folders, folder);
  record.folders.push_back(now);
  write_record(std::move(record));
}

void rename_remembered_backup_folder(const fs::path& from, const fs::path& to) {
  std::lock_guard hold(record_lock());
  Record record = read_record();
  const auto known = std::find_if(record.folders.begin(), record.folders.end(),
                                  [&](const Known& entry) { return same_path(entry, from); });
  if (known == record.folders.end()) return;  // not one of ours by that path
  const Known moved{path_text(to), known->made};
  drop(record.folders, from);
  drop(record.folders, to);
  record.folders.push_back(moved);
  write_record(std::move(record));
}

bool is_remembered_backup_folder(const fs::path& folder) {
  const int64_t made = made_time(folder);
  std::lock_guard hold(record_lock());
  const Record record = read_record();
  return std::any_of(record.folders.begin(), record.folders.end(), [&](const Known& known) {
    // Where the system keeps when folders were made, a folder of the same path made at another
    // time (on another drive with the same name) is not ours.
    return same_path(known, folder) && (known.made == 0 || made == 0 || known.made == made);
  });
}

}  // namespace qv

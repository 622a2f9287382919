#include "engine/known_backup_folders.h"

#include <algorithm>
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

struct Record {
  std::vector<std::string> folders;  // as text, oldest first
  bool unreadable = false;           // there, but not a record: kept aside before it is replaced
};

Record read_record() {
  const FileText file = read_file_text(remembered_backup_folders_path());
  if (!file.ok) return {{}, !file.missing};
  const auto json = parse_record_text(file.text);
  Record record;
  const auto f = json && json->is_object() ? RecordFields::open(*json, {"folders"}) : std::nullopt;
  if (!f || !read_field((*f)[0], record.folders)) return {{}, true};
  return record;
}

void write_record(Record record) {
  auto& folders = record.folders;
  if (folders.size() > kMostRemembered) folders.erase(folders.begin(), folders.end() - kMostRemembered);
  if (record.unreadable && !keep_aside_before_replacing(remembered_backup_folders_path()).empty()) return;
  write_file_atomic(remembered_backup_folders_path(), ojson{{"folders", folders}}.dump());
}

// Paths are kept as text (bytes that are not UTF-8 replaced), and compared as text.
std::string text_of(const fs::path& folder) { return path_text(folder); }

bool same_folder(const std::string& known, const fs::path& folder) {
  return same_components(fs::path(known), fs::path(text_of(folder)));
}

void drop(std::vector<std::string>& folders, const fs::path& folder) {
  std::erase_if(folders, [&](const std::string& known) { return same_folder(known, folder); });
}

}  // namespace

fs::path remembered_backup_folders_path() { return data_dir() / "backup-folders.json"; }

void remember_backup_folder(const fs::path& folder) {
  std::lock_guard hold(record_lock());
  Record record = read_record();
  if (!record.folders.empty() && same_folder(record.folders.back(), folder)) return;
  drop(record.folders, folder);
  record.folders.push_back(text_of(folder));
  write_record(std::move(record));
}

void rename_remembered_backup_folder(const fs::path& from, const fs::path& to) {
  std::lock_guard hold(record_lock());
  Record record = read_record();
  const size_t before = record.folders.size();
  drop(record.folders, from);
  if (record.folders.size() == before) return;  // not one of ours by that path
  drop(record.folders, to);
  record.folders.push_back(text_of(to));
  write_record(std::move(record));
}

bool is_remembered_backup_folder(const fs::path& folder) {
  std::lock_guard hold(record_lock());
  const Record record = read_record();
  return std::any_of(record.folders.begin(), record.folders.end(),
                     [&](const std::string& known) { return same_folder(known, folder); });
}

}  // namespace qv

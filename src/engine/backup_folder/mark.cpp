/*
 * Writes and reads the small file by which a backup folder tells its id and its owner. One parser
 * accepts both forms of its text, the bare id and the JSON record with the owner, and the two
 * functions that write take theirs from the same text builder, so what is written must stay
 * readable here. Reading keeps "nothing there" apart from "something there that can't be
 * understood", since a caller may only put a new mark in the first case.
 */
#include "engine/backup_folder/mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/record_fields.h"
#include "app/system_info.h"
#include "common/ascii_case.h"
#include "common/bounded_file.h"
#include "common/json_record.h"
#include "common/platform_roots.h"
#include "common/random_bytes.h"
#include "common/text.h"
#include "engine/backup_folder/backup_folder_lock.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr size_t kIdBytes = 16;
// 16 random bytes give 32 hex characters. Another length here would turn the marks already on
// drives unreadable.
constexpr size_t kIdChars = 2 * kIdBytes;
// A mark is a few hundred bytes; a drive may hold anything under its name.
constexpr size_t kMostMarkBytes = 16 * 1024;
constexpr size_t kMostOwnerFieldBytes = 1024;

// Capitals fail: an id is compared as text, so it has one spelling only.
bool is_id(std::string_view text) {
  if (text.size() != kIdChars) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<BackupFolderMark> parse_mark(std::string_view text) {
  // The first marks held the bare id.
  std::string_view bare = text;
  // One newline goes, as the writer adds one; an id followed by two is no bare id.
  if (bare.ends_with('\n')) bare.remove_suffix(1);
  if (is_id(bare)) return BackupFolderMark{std::string(bare), std::nullopt};

  const auto json = parse_record_text(text);
  if (!json || !json->is_object()) return std::nullopt;
  const auto f = RecordFields::open(*json, {"id", "computer", "user", "home", "hardware"});
  BackupFolderMark mark;
  BackupFolderOwner owner;
  // The indexes follow the order of the names given to open() above, so the two lists change
  // together. One missing or mistyped field rejects the whole mark: an owner is never half filled.
  if (!f || !f->all_present() || !read_field((*f)[0], mark.id) || !read_field((*f)[1], owner.computer) ||
      !read_field((*f)[2], owner.user) || !read_field((*f)[3], owner.home) || !read_field((*f)[4], owner.hardware))
    return std::nullopt;
  if (!is_id(mark.id)) return std::nullopt;
  for (const std::string* field : {&owner.computer, &owner.user, &owner.home, &owner.hardware})
    if (field->size() > kMostOwnerFieldBytes) return std::nullopt;
  mark.owner = std::move(owner);
  return mark;
}

}  // namespace

BackupFolderOwner this_backup_owner() {
  const auto home = home_folder();
  return {computer_name(), user_name(), home ? path_text(*home) : std::string(), hardware_id()};
}

bool same_computer_and_user(const BackupFolderOwner& a, const BackupFolderOwner& b) {
  if (a.user != b.user || a.home != b.home) return false;
  // Hardware ids decide alone when both are known, so a renamed computer still matches and a
  // namesake does not. With "A1" on one side and nothing on the other, the computer names are
  // compared instead.
  if (!a.hardware.empty() && !b.hardware.empty()) return a.hardware == b.hardware;
  return a.computer == b.computer;
}

FoundMark find_backup_folder_mark(const fs::path& folder) {
  const fs::path path = folder / std::string(kBackupFolderMarkName);
  struct stat entry {};
  // lstat looks at the entry itself, so a link here counts as an entry and then fails the
  // regular-file test. Only ENOENT and ENOTDIR mean no mark; a refusal such as EACCES gives
  // unreadable, or a caller would take the name for free.
  if (::lstat(path.c_str(), &entry) != 0)
    return {errno == ENOENT || errno == ENOTDIR ? MarkState::none : MarkState::unreadable, std::nullopt};
  const auto text = S_ISREG(entry.st_mode) ? read_bounded_file(path, kMostMarkBytes) : std::nullopt;
  auto mark = text ? parse_mark(*text) : std::nullopt;
  if (!mark) return {MarkState::unreadable, std::nullopt};
  return {MarkState::readable, std::move(mark)};
}

// Nothing here means either no mark or an unreadable one; a caller that must tell them apart asks
// find_backup_folder_mark.
std::optional<BackupFolderMark> read_backup_folder_mark(const fs::path& folder) {
  return find_backup_folder_mark(folder).mark;
}

std::string backup_folder_mark_text(const BackupFolderMark& mark) {
  ojson json{{"id", mark.id}};
  if (mark.owner) {
    json["computer"] = mark.owner->computer;
    json["user"] = mark.owner->user;
    json["home"] = mark.owner->home;
    json["hardware"] = mark.owner->hardware;
  }
  // Without an owner the text is the older bare form, which parse_mark reads back as a mark with
  // no owner.
  return mark.owner ? json.dump() + "\n" : mark.id + "\n";
}

std::optional<std::string> place_new_backup_folder_mark(const fs::path& folder) {
  const BackupFolderMark mark{random_hex(kIdBytes), this_backup_owner()};
  if (!write_file_new(folder / std::string(kBackupFolderMarkName), backup_folder_mark_text(mark)).empty())
    return std::nullopt;
  return mark.id;
}

std::optional<std::string> rewrite_backup_folder_mark(const fs::path& folder, std::string id) {
  // A given id is written unchecked, so it must already have the form is_id accepts.
  const BackupFolderMark mark{id.empty() ? random_hex(kIdBytes) : std::move(id), this_backup_owner()};
  if (!write_file_atomic(folder / std::string(kBackupFolderMarkName), backup_folder_mark_text(mark)).empty())
    return std::nullopt;
  return mark.id;
}

bool is_backup_folder_mark_name(std::string_view name) {
  const std::string_view own = kBackupFolderMarkName;
  const auto starts_with_own = [&](std::string_view text) {
    return text.size() >= own.size() && ascii_iequals(text.substr(0, own.size()), own);
  };
  if (starts_with_own(name) && name.size() == own.size()) return true;
  // The temporary file the mark is written to first: "." + the mark's name + ".tmp-...".
  if (!name.starts_with('.')) return false;
  // The mark's name has a dot of its own, so a temporary file begins with two:
  // "..quorvale-backup-folder.tmp-x" matches, ".quorvale-backup-folder.old" does not.
  name.remove_prefix(1);
  return starts_with_own(name) && name.substr(own.size()).starts_with(".tmp-");
}

bool holds_more_than_its_mark(const fs::path& folder) {
  std::error_code error;
  // A listing error ends the loop, so false also comes back for a folder that can't be listed.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (const std::string name = it->path().filename().native();
        !is_backup_folder_mark_name(name) && !is_backup_folder_lock_name(name))
      return true;
  return false;
}

}  // namespace qv

#include "engine/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>
#include <utility>

#include "common/json_record.h"
#include "common/text.h"
#include "engine/fold_case.h"
#include "engine/path_components.h"
#include "engine/junk_rules.h"
#include "mac/online_only.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr uint64_t kMissingGuardMin = 200;
constexpr int64_t kSameTimeMillis = 2000;

// An open folder listing that closes itself.
class Listing {
 public:
  explicit Listing(const fs::path& folder) : dir_(::opendir(folder.c_str())), error_(dir_ ? 0 : errno) {}
  ~Listing() {
    if (dir_) ::closedir(dir_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  // The error of opening the folder, or of reading it once next() gave nullptr.
  int error() const { return error_; }
  int fd() const { return ::dirfd(dir_); }
  // The next name other than "." and "..", or nullptr at the end or on a read error.
  const char* next() {
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(dir_);
      if (!entry) {
        error_ = errno;
        return nullptr;
      }
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") return entry->d_name;
    }
  }

 private:
  DIR* dir_;
  int error_;
};

// The backup's copy of the folder being walked, opened once so each file's copy is looked up by
// its name alone. A folder that cannot be opened holds no copies.
class CopyFolder {
 public:
  explicit CopyFolder(const fs::path& folder) : fd_(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~CopyFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  CopyFolder(const CopyFolder&) = delete;
  CopyFolder& operator=(const CopyFolder&) = delete;
  // The status of the named copy, links followed.
  bool status(const char* name, struct stat& st) const { return fd_ >= 0 && ::fstatat(fd_, name, &st, 0) == 0; }

 private:
  int fd_;
};

struct Walk {
  fs::path folder;
  std::string prefix;
};

class Scanner {
 public:
  Scanner(const fs::path& root, const std::vector<BackupSource>& sources, const ScanOptions& options)
      : root_(root), root_key_(path_key(root)), sources_(sources), options_(options) {}

  ScanResult run() {
    for (const auto& source : sources_) {
      std::error_code ec;
      if (!fs::is_directory(source.path, ec)) {
        result_.notes.push_back(path_text(source.path) + ": this folder was not found, so it was skipped this time.");
        continue;
      }
      std::unordered_set<std::string> seen;
      unread_.clear();
      walk_files(source, seen);
      walk_missing(source, seen);
    }
    return std::move(result_);
  }

 private:
  void walk_files(const BackupSource& source, std::unordered_set<std::string>& seen) {
    std::vector<Walk> stack{{source.path, source.name}};
    while (!stack.empty()) {
      Walk walk = std::move(stack.back());
      stack.pop_back();
      Listing listing(walk.folder);
      CopyFolder copies(root_ / walk.prefix);
      if (listing.error()) {
        // The source's own folder vanishing since the existence test needs no note.
        note_unread_folder(walk, listing.error(),
                           !(listing.error() == ENOENT && same_components(walk.folder, source.path)));
        continue;
      }
      while (const char* raw = listing.next()) {
        std::string_view name = raw;
        struct stat st {};
        if (::fstatat(listing.fd(), raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno != ENOENT) unread_.push_back(lower_text(rel_join(walk.prefix, name)));
          continue;
        }
        bool folder = S_ISDIR(st.st_mode);
        // Only folders and regular files: links, pipes, sockets and devices are never copied.
        if (!folder && !S_ISREG(st.st_mode)) continue;
        fs::path path = walk.folder / raw;
        if (is_junk(path, name, folder)) continue;
        // The backup folder is never backed up, also when it lies inside a source (it is a folder,
        // so only folders need the comparison).
        if (folder && path_key(path) == root_key_) continue;
        std::string rel = rel_join(walk.prefix, name);
        if (folder) {
          stack.push_back({std::move(path), std::move(rel)});
          continue;
        }
        if (!has_wanted_extension(source, name)) continue;
        look_at_file(std::move(path), std::move(rel), st, copies.status(raw, copy_status_), seen);
      }
      if (listing.error()) note_unread_folder(walk, listing.error(), true);
    }
  }

  void note_unread_folder(const Walk& walk, int error, bool with_note) {
    unread_.push_back(lower_text(walk.prefix));
    if (with_note)
      result_.notes.push_back(path_text(walk.folder) + ": could not open this folder (" + os_error_text(error) + ").");
  }

  // Whether the source's side of this copy could not be read: then nothing says its file is gone.
  bool below_unread(const std::string& lower_rel) const {
    for (const auto& prefix : unread_)
      if (prefix.empty() || lower_rel == prefix ||
          (lower_rel.size() > prefix.size() && lower_rel.starts_with(prefix) && lower_rel[prefix.size()] == '/'))
        return true;
    return false;
  }

  void look_at_file(fs::path path, std::string rel, const struct stat& st, bool copy_readable,
                    std::unordered_set<std::string>& seen) {
    seen.insert(lower_text(rel));
    uint64_t size = static_cast<uint64_t>(st.st_size);
    result_.total_files += 1;
    result_.total_bytes += size;

    const struct stat& copy = copy_status_;
    bool copy_regular = copy_readable && S_ISREG(copy.st_mode);
    if (copy_regular && static_cast<uint64_t>(copy.st_size) == size) {
      int64_t diff = mtime_millis(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) -
                     mtime_millis(copy.st_mtim.tv_sec, copy.st_mtim.tv_nsec);
      if (diff >= -kSameTimeMillis && diff <= kSameTimeMillis) return;
    }
    bool online_only = is_kept_online_only(path);
    if (online_only && !options_.cloud_fetch) return;
    result_.copy_bytes += size;
    (copy_regular ? result_.changed_files : result_.new_files) += 1;
    if (online_only) {
      result_.fetch_files += 1;
      result_.fetch_bytes += size;
    }
    result_.copy.push_back(CopyItem{std::move(path), std::move(rel), size, copy_regular, online_only});
  }

  void walk_missing(const BackupSource& source, const std::unordered_set<std::string>& seen) {
    std::unordered_set<std::string> top_skip = {"older copies", "phones"};
    if (source.name.empty())
      for (const auto& other : sources_)
        if (!other.name.empty()) top_skip.insert(lower_text(other.name));

    std::vector<std::string> missing;
    uint64_t backup_files = 0;
    fs::path copy_root = source.name.empty() ? root_ : root_ / source.name;
    // A link in place of a source's folder would lead the walk out of the backup.
    struct stat top {};
    if (!source.name.empty() && (::lstat(copy_root.c_str(), &top) != 0 || !S_ISDIR(top.st_mode))) return;
    std::vector<Walk> stack{{copy_root, source.name}};
    while (!stack.empty()) {
      Walk walk = std::move(stack.back());
      stack.pop_back();
      Listing listing(walk.folder);
      if (listing.error()) continue;
      bool at_top = walk.prefix.empty() && source.name.empty();
      while (const char* raw = listing.next()) {
        std::string_view name = raw;
        struct stat st {};
        if (::fstatat(listing.fd(), raw, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (at_top && top_skip.count(lower_text(name))) continue;
        std::string rel = rel_join(walk.prefix, name);
        if (S_ISDIR(st.st_mode)) {
          stack.push_back({walk.folder / raw, std::move(rel)});
          continue;
        }
        if (is_temp_copy_name(name)) {
          if (options_.remove_leftover_copies) ::unlinkat(listing.fd(), raw, 0);
          continue;
        }
        if (!has_wanted_extension(source, name)) continue;
        backup_files += 1;
        std::string key = lower_text(rel);
        if (!seen.count(key) && !below_unread(key) && !is_junk(walk.folder / raw, name, false))
          missing.push_back(std::move(rel));
      }
    }
    if (missing.size() > kMissingGuardMin && backup_files < 2 * missing.size()) {
      result_.notes.push_back(path_text(source.path) + ": " + std::to_string(missing.size()) +
                              " files seem to be missing from this folder on the PC, so their copies in the "
                              "backup were left as they are.");
      return;
    }
    for (auto& rel : missing) result_.missing.push_back(std::move(rel));
  }

  fs::path root_;
  std::string root_key_;
  const std::vector<BackupSource>& sources_;
  ScanOptions options_;
  ScanResult result_;
  std::vector<std::string> unread_;  // lower-cased rels of the source's folders and entries that could not be read
  struct stat copy_status_ {};
};

}  // namespace

std::string rel_join(std::string_view prefix, std::string_view name) {
  if (prefix.empty()) return std::string(name);
  std::string rel;
  rel.reserve(prefix.size() + 1 + name.size());
  rel.append(prefix).append("/").append(name);
  return rel;
}

int64_t mtime_millis(int64_t seconds, int64_t nanoseconds) {
  if (seconds < 0) return 0;
  return seconds * 1000 + nanoseconds / 1000000;
}

ScanResult scan_sources(const fs::path& root, const std::vector<BackupSource>& sources, const ScanOptions& options,
                        const SharedProgress& progress) {
  {
    std::lock_guard lock(progress->mutex);
    progress->value.title = "Looking for new and changed files";
  }
  return Scanner(root, sources, options).run();
}

}  // namespace qv

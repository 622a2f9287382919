#include "engine/scan/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "common/json_record.h"
#include "common/text.h"
#include "common/fold_case.h"
#include "common/path_components.h"
#include "engine/scan/backup_folder_identity.h"
#include "engine/scan/drive_lookup.h"
#include "engine/place/junk_rules.h"
#include "engine/threads/ordered_tasks.h"
#include "engine/copy/same_bytes.h"
#include "engine/scan/scan_unit.h"
#include "engine/scan/source_drives.h"
#include "engine/threads/worker_threads.h"
#include "mac/online_only.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr uint64_t kMissingGuardMin = 200;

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
      type_ = entry->d_type;
      if (name != "." && name != "..") return entry->d_name;
    }
  }
  // The kind of the entry next() gave, as the listing tells it (DT_UNKNOWN when it does not).
  unsigned char type() const { return type_; }

 private:
  DIR* dir_;
  int error_;
  unsigned char type_ = DT_UNKNOWN;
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
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Folders are compared ahead on the calling thread until the tree is split into this many parts.
constexpr size_t kParts = 64;
constexpr int kSplitDepth = 3;

// What the walk of some folders found, in walk order.
struct Findings {
  std::vector<CopyItem> copy;
  std::vector<fs::path> source_folders;
  std::vector<std::string> missing;
  std::vector<std::string> notes;
  std::vector<SpellingChange> respell;
  std::vector<NameTwin> twins;
  FolderStamps stamps;
  std::vector<LeftOutFile> left_out;
  uint64_t copy_bytes = 0, new_files = 0, changed_files = 0, total_files = 0, total_bytes = 0;
  uint64_t fetch_files = 0, fetch_bytes = 0, backup_files = 0;

  void take(Findings&& other) {
    const auto folder_offset = static_cast<uint32_t>(source_folders.size());
    for (auto& folder : other.source_folders) source_folders.push_back(std::move(folder));
    if (copy.empty()) {
      copy = std::move(other.copy);  // no folders yet either: the numbers stand as they are
    } else {
      for (auto& item : other.copy) {
        item.folder += folder_offset;
        copy.push_back(std::move(item));
      }
    }
    for (auto& rel : other.missing) missing.push_back(std::move(rel));
    for (auto& note : other.notes) notes.push_back(std::move(note));
    for (auto& change : other.respell) respell.push_back(std::move(change));
    for (auto& twin : other.twins) twins.push_back(std::move(twin));
    stamps.take(std::move(other.stamps));
    for (auto& file : other.left_out) left_out.push_back(std::move(file));
    copy_bytes += other.copy_bytes;
    new_files += other.new_files;
    changed_files += other.changed_files;
    total_files += other.total_files;
    total_bytes += other.total_bytes;
    fetch_files += other.fetch_files;
    fetch_bytes += other.fetch_bytes;
    backup_files += other.backup_files;
  }
};

// Compares one source with its copy in the backup folder.
class SourceWalk {
 public:
  SourceWalk(const fs::path& root, const BackupFolderIdentity& backup_folder, const BackupSource& source,
             const std::vector<BackupSource>& sources, const ScanOptions& options, SourceDrives& drives)
      : root_(root), backup_folder_(backup_folder), source_(source), options_(options), drives_(drives),
        now_(now_ns()) {
    // Kept apart by the broad key: a skip only ever leaves copies where they are.
    top_skip_ = {same_name_key("Older copies"), same_name_key("Phones")};
    if (source.name.empty())
      for (const auto& other : sources)
        if (!other.name.empty()) top_skip_.push_back(same_name_key(other.name));
  }

  Findings run() {
    Unit top;
    top.top = true;
    top.sources.push_back({source_.path, source_.name});
    fs::path copy_root = source_.name.empty() ? root_ : root_ / source_.name;
    // A link in place of a source's folder would lead the walk out of the backup.
    struct stat st {};
    if (options_.compare && (source_.name.empty() || (::lstat(copy_root.c_str(), &st) == 0 && S_ISDIR(st.st_mode))))
      top.backups.push_back({std::move(copy_root), source_.name});
    return walk_in_parts(std::move(top));
  }

 private:
  // Compares the folders of one unit: its own findings, and the units of its sub-folders in the
  // order a walk with a stack pushes them.
  void compare(Unit& unit, Findings& out, std::vector<Unit>& children) const {
    // Folders the drive takes for one are read in the order of their names: where it keeps only
    // one of two names, a first backup keeps the first.
    std::sort(unit.sources.begin(), unit.sources.end(), [](const Side& a, const Side& b) { return a.rel < b.rel; });
    ChildUnits below;
    std::vector<SourceName> names;
    bool unread = unit.unread;
    for (uint32_t side = 0; side < unit.sources.size(); ++side)
      unread = !look_at_source_folder(unit, side, out, names, below) || unread;
    std::sort(names.begin(), names.end(), by_name);
    std::vector<UnmatchedCopy> unmatched;
    const bool at_home_top = unit.top && source_.name.empty();
    for (uint32_t side = 0; side < unit.backups.size(); ++side) {
      const Side& folder = unit.backups[side];
      Listing listing(folder.path);
      if (listing.error()) continue;
      while (const char* raw = listing.next()) {
        std::string_view name = raw;
        bool is_folder = listing.type() == DT_DIR;
        if (listing.type() == DT_UNKNOWN) {
          struct stat st {};
          if (::fstatat(listing.fd(), raw, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          is_folder = S_ISDIR(st.st_mode);
        }
        if (at_home_top && (is_backup_folder_top_name(name) ||
                            std::find(top_skip_.begin(), top_skip_.end(), same_name_key(name)) != top_skip_.end()))
          continue;
        if (is_folder) {
          below[name].backups.push_back({folder.path / raw, rel_join(folder.rel, name)});
          continue;
        }
        if (is_temp_copy_name(name)) {
          if (options_.remove_leftover_copies) ::unlinkat(listing.fd(), raw, 0);
          continue;
        }
        if (!has_wanted_extension(source_, name)) continue;
        out.backup_files += 1;
        if (!mark_listed(names, name) && !unread && !is_junk_file(name)) unmatched.push_back({std::string(name), side});
      }
    }
    for (const SourceName& name : names)
      if (Unit* folder = name.unread ? below.find(name.name) : nullptr) folder->unread = true;
    keep_one_of_each_name(unit, names);
    if (!unread) ask_the_drive(root_, unit, names, unmatched, below, out.respell);
    for (const UnmatchedCopy& copy : unmatched)
      if (!copy.landed) out.missing.push_back(rel_join(unit.backups[copy.side].rel, copy.name));
    mark_names_to_ask_first(names);
    add_copies(unit, names, out);
    for (Unit& unit_below : below.units()) unit_below.unread = unit_below.unread || unread;
    below.move_to(children);
  }

  // Marks the source names equal to a listed backup name; false when there is none.
  static bool mark_listed(std::vector<SourceName>& sorted, std::string_view name) {
    auto found = std::lower_bound(sorted.begin(), sorted.end(), name,
                                  [](const SourceName& a, std::string_view b) { return a.name < b; });
    bool any = false;
    for (; found != sorted.end() && found->name == name; ++found) found->listed = any = true;
    return any;
  }

  // Lists one source folder of the unit; false when it could not be read whole.
  bool look_at_source_folder(const Unit& unit, uint32_t side_number, Findings& out, std::vector<SourceName>& names,
                             ChildUnits& below) const {
    const Side& side = unit.sources[side_number];
    Listing listing(side.path);
    if (listing.error()) {
      // The source's own folder vanishing since the existence test needs no note.
      if (!(unit.top && listing.error() == ENOENT)) note_unread_folder(side.path, listing.error(), out);
      return false;
    }
    struct stat own {};
    const bool stamped = options_.stamp_folders && ::fstat(listing.fd(), &own) == 0;
    FolderNames listed;
    CopyFolder copies(options_.compare ? root_ / side.rel : fs::path());
    while (const char* raw = listing.next()) {
      std::string_view name = raw;
      if (stamped) listed.add(name);
      // Only folders and regular files: links, pipes, sockets and devices are never copied.
      const unsigned char type = listing.type();
      if (type != DT_DIR && type != DT_REG && type != DT_UNKNOWN) continue;
      struct stat st {};
      if (::fstatat(listing.fd(), raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) names.push_back({.name = std::string(name), .side = side_number, .on_drive = true, .unread = true});
        continue;
      }
      const bool folder = S_ISDIR(st.st_mode);
      if (!folder && !S_ISREG(st.st_mode)) continue;
      // At the home source's top a name lands where the backup keeps its mark or its lock.
      if (side.rel.empty() && is_backup_folder_top_name(name) && (folder || has_wanted_extension(source_, name))) {
        out.notes.push_back(backup_folder_name_note(side.path / raw));
        continue;
      }
      if (folder) {
        fs::path path = side.path / raw;
        if (is_junk(path, name, true)) continue;
        // The backup folder is never backed up, also when it lies inside a source, by any spelling.
        if (backup_folder_.is(path, st)) continue;
        if (auto refused = refused_character(options_.limits, name)) {
          out.left_out.push_back({path, rel_join(side.rel, name), 0, *refused, true, files_below(path)});
          continue;
        }
        below[name].sources.push_back({std::move(path), rel_join(side.rel, name)});
        continue;
      }
      if (is_junk_file(name) || !has_wanted_extension(source_, name)) continue;
      if (auto refused = refused_character(options_.limits, name)) {
        out.total_files += 1;
        out.total_bytes += static_cast<uint64_t>(st.st_size);
        out.left_out.push_back({side.path / raw, rel_join(side.rel, name), static_cast<uint64_t>(st.st_size), *refused});
        continue;
      }
      names.push_back({.name = std::string(name), .side = side_number});
      look_at_file(side, listing.fd(), raw, st, copies, names.back(), out);
    }
    if (listing.error()) {
      note_unread_folder(side.path, listing.error(), out);
      return false;
    }
    if (stamped) out.stamps.add(side.path, own, listed);
    return true;
  }

  // The files a folder left out holds, as a backup would count them.
  static uint64_t files_below(const fs::path& folder) {
    uint64_t files = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      std::error_code kind_error;
      if (it->is_regular_file(kind_error) && !it->is_symlink(kind_error) && !is_junk_file(it->path().filename().native()))
        ++files;
    }
    return files;
  }

  static std::string backup_folder_name_note(const fs::path& source) {
    return path_text(source) +
           " was not backed up: Quorvale Backup keeps a file of its own by this name in the backup folder. Rename it "
           "to back it up.";
  }

  static void note_unread_folder(const fs::path& folder, int error, Findings& out) {
    out.notes.push_back(path_text(folder) + ": could not open this folder (" + os_error_text(error) + ").");
  }

  // Compares the file with the copy the drive finds under its name. Whether it is copied is
  // settled once the folder's names are resolved (add_copies).
  void look_at_file(const Side& side, int folder, const char* raw, const struct stat& st, const CopyFolder& copies,
                    SourceName& file, Findings& out) const {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    out.total_files += 1;
    out.total_bytes += size;
    file.size = size;
    if (!options_.left_out.empty()) {
      const std::string rel = rel_join(side.rel, raw);
      file.was_twin = options_.left_out.was_twin(rel);
      file.too_large = options_.left_out.refused_at(rel, size);
    }
    if (options_.limits.largest_file && size > *options_.limits.largest_file) file.too_large = true;
    if (file.too_large) return;

    struct stat copy {};
    const bool copy_readable = copies.status(raw, copy);
    file.on_drive = copy_readable;
    const bool copy_regular = copy_readable && S_ISREG(copy.st_mode);
    const SourceFacts facts = drives_.facts(st.st_dev, [&] { return side.path / raw; });
    if (copy_regular && !file.was_twin && is_unchanged(side, folder, raw, st, copies, copy, facts)) {
      file.unchanged = true;
      return;
    }
    const bool online_only = is_kept_online_only(st, [&] { return side.path / raw; });
    if (online_only && !options_.cloud_fetch) return;
    file.to_copy = true;
    file.by_bytes = !facts.keeps_change_time;
    file.changed = copy_regular;
    file.online_only = online_only;
  }

  bool is_unchanged(const Side& side, int folder, const char* raw, const struct stat& st, const CopyFolder& copies,
                    const struct stat& copy, const SourceFacts& facts) const {
    switch (judge_copy(st, copy, options_.drive_times, now_, facts)) {
      case CopyState::unchanged: return true;
      case CopyState::changed: return false;
      case CopyState::compare_bytes: break;
    }
    EqualCopies* memo = options_.equal_copies;
    if (!memo) return same_bytes(folder, raw, copies.fd(), raw);
    std::string rel = rel_join(side.rel, raw);
    if (memo->holds(rel, st, copy)) return true;
    if (!same_bytes(folder, raw, copies.fd(), raw)) return false;
    memo->remember(std::move(rel), st, copy, options_.drive_times);
    return true;
  }

  // The unit's files to copy, a source folder at a time and by name within each; and the files
  // left out because the drive keeps only one of their name and another's.
  void add_copies(const Unit& unit, const std::vector<SourceName>& names, Findings& out) const {
    for (uint32_t side = 0; side < unit.sources.size(); ++side) {
      const Side& folder = unit.sources[side];
      std::optional<uint32_t> folder_number;  // in out.source_folders, once a file here is to be copied
      for (const SourceName& file : names) {
        if (file.side != side || file.unread) continue;
        if (file.left_out()) {
          const SourceName& kept = names[file.left_out_for];
          out.twins.push_back({folder.path / file.name, rel_join(folder.rel, file.name),
                               rel_join(unit.sources[kept.side].rel, kept.name)});
          continue;
        }
        if (file.too_large) {
          out.left_out.push_back({folder.path / file.name, rel_join(folder.rel, file.name), file.size});
          continue;
        }
        if (!file.to_copy) continue;
        out.copy_bytes += file.size;
        (file.changed ? out.changed_files : out.new_files) += 1;
        if (file.online_only) {
          out.fetch_files += 1;
          out.fetch_bytes += file.size;
        }
        if (!folder_number) {
          folder_number = static_cast<uint32_t>(out.source_folders.size());
          out.source_folders.push_back(folder.path);
        }
        out.copy.push_back(CopyItem{rel_join(folder.rel, file.name), file.size, *folder_number, file.changed,
                                    file.online_only, file.ask_first, file.by_bytes});
      }
    }
  }

  // The whole walk below one unit, depth first with a stack.
  Findings walk_whole(Unit top) const {
    Findings found;
    std::vector<Unit> stack;
    stack.push_back(std::move(top));
    while (!stack.empty()) {
      Unit unit = std::move(stack.back());
      stack.pop_back();
      compare(unit, found, stack);
    }
    return found;
  }

  // The same walk, its parts on a few threads: the folders near the top are compared here, breadth
  // first, until the tree is split into enough parts; each part below them is walked whole on a
  // worker; the findings are joined in the order the single walk would give.
  struct Part {
    Findings own;
    std::vector<Unit> children;  // in push order
    std::vector<int> parts;      // per child: the part compared ahead, or -1 - its task's number
  };

  Findings walk_in_parts(Unit top) const {
    std::vector<Part> parts(1);
    compare(top, parts[0].own, parts[0].children);
    parts[0].parts.assign(parts[0].children.size(), kUnplanned);
    std::vector<int> level{0};
    for (int depth = 0; depth < kSplitDepth && !level.empty(); ++depth) {
      size_t pending = 0;
      for (int part : level) pending += parts[part].children.size();
      if (pending >= kParts) break;
      std::vector<int> next;
      for (int part : level) {
        for (size_t i = 0; i < parts[part].children.size(); ++i) {
          const int below = static_cast<int>(parts.size());
          parts.emplace_back();
          parts[part].parts[i] = below;
          compare(parts[part].children[i], parts[below].own, parts[below].children);
          parts[below].parts.assign(parts[below].children.size(), kUnplanned);
          next.push_back(below);
        }
      }
      level = std::move(next);
    }
    std::vector<std::function<Findings()>> tasks;
    number_tasks(parts, 0, tasks);
    OrderedTasks<Findings> running(std::move(tasks), worker_threads());
    Findings all;
    join(parts, 0, running, all);
    return all;
  }

  // The units not compared ahead become tasks, listed in the order the join needs them.
  void number_tasks(std::vector<Part>& parts, int part, std::vector<std::function<Findings()>>& tasks) const {
    for (size_t i = parts[part].children.size(); i-- > 0;) {
      int& below = parts[part].parts[i];
      if (below == kUnplanned) {
        tasks.push_back([this, unit = std::move(parts[part].children[i])]() mutable { return walk_whole(std::move(unit)); });
        below = -static_cast<int>(tasks.size());
      } else {
        number_tasks(parts, below, tasks);
      }
    }
  }

  static void join(std::vector<Part>& parts, int part, OrderedTasks<Findings>& running, Findings& all) {
    all.take(std::move(parts[part].own));
    for (size_t i = parts[part].children.size(); i-- > 0;) {
      const int below = parts[part].parts[i];
      if (below >= 0) join(parts, below, running, all);
      else all.take(running.take(static_cast<size_t>(-below - 1)));
    }
  }

  static constexpr int kUnplanned = INT32_MIN;
  const fs::path& root_;
  const BackupFolderIdentity& backup_folder_;
  const BackupSource& source_;
  const ScanOptions& options_;
  SourceDrives& drives_;
  const int64_t now_;  // when the walk began: no copy was written later
  std::vector<std::string> top_skip_;
};

class Scanner {
 public:
  Scanner(const fs::path& root, const std::vector<BackupSource>& sources, const ScanOptions& options)
      : root_(root), backup_folder_(root), sources_(sources), options_(options) {}

  ScanResult run() {
    for (const auto& source : sources_) {
      std::error_code ec;
      if (!fs::is_directory(source.path, ec)) {
        result_.notes.push_back(path_text(source.path) + ": this folder was not found, so it was skipped this time.");
        if (options_.stamp_folders) result_.stamps.add_missing(source.path);
        continue;
      }
      Findings found = SourceWalk(root_, backup_folder_, source, sources_, options_, drives_).run();
      for (auto& note : found.notes) result_.notes.push_back(std::move(note));
      for (auto& change : found.respell) result_.respell.push_back(std::move(change));
      for (auto& twin : found.twins) result_.twins.push_back(std::move(twin));
      result_.stamps.take(std::move(found.stamps));
      for (auto& file : found.left_out) result_.left_out.push_back(std::move(file));
      if (found.missing.size() > kMissingGuardMin && found.backup_files < 2 * found.missing.size()) {
        result_.notes.push_back(path_text(source.path) + ": " + std::to_string(found.missing.size()) +
                                " files seem to be missing from this folder on the PC, so their copies in the "
                                "backup were left as they are.");
      } else {
        for (auto& rel : found.missing) result_.missing.push_back(std::move(rel));
      }
      const auto folder_offset = static_cast<uint32_t>(result_.source_folders.size());
      for (auto& folder : found.source_folders) result_.source_folders.push_back(std::move(folder));
      result_.copy.reserve(result_.copy.size() + found.copy.size());
      for (auto& item : found.copy) {
        item.folder += folder_offset;
        result_.copy.push_back(std::move(item));
      }
      result_.copy_bytes += found.copy_bytes;
      result_.new_files += found.new_files;
      result_.changed_files += found.changed_files;
      result_.total_files += found.total_files;
      result_.total_bytes += found.total_bytes;
      result_.fetch_files += found.fetch_files;
      result_.fetch_bytes += found.fetch_bytes;
    }
    return std::move(result_);
  }

 private:
  fs::path root_;
  BackupFolderIdentity backup_folder_;
  const std::vector<BackupSource>& sources_;
  ScanOptions options_;
  SourceDrives drives_;  // what each source drive met keeps, asked once a run
  ScanResult result_;
};

}  // namespace

std::string_view CopyItem::name() const {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string_view(rel) : std::string_view(rel).substr(slash + 1);
}

fs::path ScanResult::source(const CopyItem& item) const { return source_folders.at(item.folder) / item.name(); }

std::string rel_join(std::string_view prefix, std::string_view name) {
  if (prefix.empty()) return std::string(name);
  std::string rel;
  rel.reserve(prefix.size() + 1 + name.size());
  rel.append(prefix).append("/").append(name);
  return rel;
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

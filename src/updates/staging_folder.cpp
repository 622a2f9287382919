/*
 * Creates, fills, inspects and deletes a staging folder through calls relative to open folder
 * descriptors. make() and open() both end in the private constructor, which opens the two
 * subfolders and leaves an invalid descriptor for one that cannot be opened, so later steps must
 * allow for that. Failures travel as errno values, which have to be read before another call
 * overwrites them. program_folder_ is a plain number that this class does not close: it must stay
 * open for as long as the object is used.
 */
#include "updates/staging_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/random_bytes.h"
#include "updates/entry_copy.h"
#include "updates/install_pauses.h"

namespace qv {

namespace {

constexpr const char* kNew = "new";
constexpr const char* kOld = "old";
constexpr const char* kList = "names";
constexpr const char* kListBeingWritten = "names.part";
constexpr const char* kCopyBeingMade = "copy.part";
// Far more entries than any update or program folder holds.
constexpr size_t kMaxEntries = 100'000;

FileDescriptor open_folder_at(int parent, const char* name) {
  // O_NOFOLLOW makes this fail when the name is a link, even one that points to a folder.
  return FileDescriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Writes a new file at `name` in `folder` (never through a link), syncs it and gives it `mode`
// (and the modification time, when given).
std::optional<int> write_synced_at(int folder, const char* name, std::string_view bytes, unsigned mode, int flags,
                                   std::optional<int64_t> modified = std::nullopt) {
  // The caller's flags decide what a file already at this name means: O_EXCL refuses it, O_TRUNC
  // empties it and writes it anew.
  FileDescriptor file(::openat(folder, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, mode));
  if (!file.valid()) return errno;
  while (!bytes.empty()) {
    const ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
    if (n < 0 && errno != EINTR) return errno;
    if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
  }
  // The mode given to open() is narrowed by the umask; the program must stay executable.
  if (::fchmod(file.get(), mode) != 0) return errno;
  // The times are set after the last write, because writing would change the modification time
  // again.
  if (modified) {
    const struct timespec times[2] = {{*modified, 0}, {*modified, 0}};
    if (::futimens(file.get(), times) != 0) return errno;
  }
  if (::fsync(file.get()) != 0) return errno;
  // Closed by hand so that an error reported only at closing still reaches the caller; release()
  // gives up the descriptor, so it is not closed twice.
  if (::close(file.release()) != 0) return errno;
  return std::nullopt;
}

// Unlinks every entry that is not a folder; a folder inside stays.
void unlink_entries(int folder) {
  // The names are collected before the first unlink, so deleting does not disturb the listing. A
  // folder that cannot be listed keeps its entries.
  for (const std::string& name : entry_names(folder).value_or(std::vector<std::string>{}))
    ::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

std::optional<struct stat> entry_status(int folder, const std::string& name) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return status;
}

std::optional<std::vector<std::string>> entry_names(int folder) {
  // A descriptor of its own, so the listing starts at the first entry.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return std::nullopt;
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    ::close(listed);
    return std::nullopt;
  }
  std::vector<std::string> names;
  bool bounded = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Tested before adding, so exactly 100,000 names still pass; one more turns the result into
    // nothing instead of a shortened list.
    if (names.size() == kMaxEntries) {
      bounded = false;
      break;
    }
    names.emplace_back(name);
  }
  ::closedir(dir);
  if (!bounded) return std::nullopt;
  return names;
}

StagingFolder::StagingFolder(int program_folder, std::string name, FileDescriptor root)
    : program_folder_(program_folder), name_(std::move(name)), root_(std::move(root)) {
  fresh_ = open_folder_at(root_.get(), kNew);
  kept_ = open_folder_at(root_.get(), kOld);
}

std::variant<StagingFolder, int> StagingFolder::make(int program_folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = std::string(kStagingPrefix) + random_hex(4);
    if (::mkdirat(program_folder, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    FileDescriptor root = open_folder_at(program_folder, name.c_str());
    if (!root.valid()) {
      const int error = errno;
      ::unlinkat(program_folder, name.c_str(), AT_REMOVEDIR);
      return error;
    }
    // A failed mkdirat is only noted at first: the object is built all the same, so that remove()
    // can clear away whatever was made.
    int error = 0;
    if (::mkdirat(root.get(), kNew, 0700) != 0 || ::mkdirat(root.get(), kOld, 0700) != 0) error = errno;
    StagingFolder made(program_folder, name, std::move(root));
    if (error == 0 && (made.fresh() < 0 || made.kept() < 0)) error = errno;
    if (error == 0) return made;
    made.remove();
    return error;
  }
  return EEXIST;
}

std::optional<StagingFolder> StagingFolder::open(int program_folder, const std::string& name) {
  FileDescriptor root = open_folder_at(program_folder, name.c_str());
  if (!root.valid()) return std::nullopt;
  return StagingFolder(program_folder, name, std::move(root));
}

std::optional<std::string> StagingFolder::odd_entry(const StagingList& list) const {
  if (const auto list_file = entry_status(root_.get(), kList); list_file && !S_ISREG(list_file->st_mode)) return kList;
  struct Part {
    const char* name;
    int folder;
    bool (*fits)(mode_t);
  };
  for (const Part& part : {Part{kNew, fresh(), [](mode_t m) { return S_ISREG(m); }},
                           Part{kOld, kept(), [](mode_t m) { return S_ISREG(m) || S_ISLNK(m); }}}) {
    if (part.folder < 0) {
      if (entry_status(root_.get(), part.name)) return part.name;  // there, but not a folder of its own
      continue;
    }
    const auto names = entry_names(part.folder);
    if (!names) return part.name;
    for (const std::string& name : *names) {
      const auto status = entry_status(part.folder, name);
      // Names can be compared only with a whole list; without one, each name counts as listed and
      // just the kind of entry matters. With a whole list of "qv" alone, a plain file "notes" in
      // "old" is reported as "old/notes".
      const bool listed = list.state != StagingList::State::whole ||
                          std::any_of(list.names.begin(), list.names.end(),
                                      [&](const ListedName& listed_name) { return listed_name.name == name; });
      if (!status || !part.fits(status->st_mode) || !listed) return std::string(part.name) + "/" + name;
    }
  }
  return std::nullopt;
}

std::optional<int> StagingFolder::write_new_file(const std::string& name, std::string_view bytes, unsigned mode,
                                                 int64_t modified) const {
  return write_synced_at(fresh(), name.c_str(), bytes, mode, O_EXCL, modified);
}

std::optional<int> StagingFolder::keep(int from, const std::string& name, int into) const {
  // Without AT_SYMLINK_FOLLOW, a symbolic link is itself linked, not the file it points to.
  if (::linkat(from, name.c_str(), into, name.c_str(), 0) != 0) {
    const auto status = entry_status(from, name);
    // When `from` has no such entry, this lookup fails too, and its ENOENT is what the caller
    // gets.
    if (!status) return errno;
    if (S_ISREG(status->st_mode)) {
      // Any failed link of a plain file leads here, also when `into` already holds the name: the
      // rename then replaces that entry with the finished copy in one step.
      if (auto error = copy_file_at(from, name, root_.get(), kCopyBeingMade)) return error;
      pause_before_install_step("file the copy of " + name);
      if (::renameat(root_.get(), kCopyBeingMade, into, name.c_str()) != 0) return errno;
    } else {
      // A link kept aside, a pipe: no copy of it can be made, it can only be moved.
      if (::renameat(from, name.c_str(), into, name.c_str()) != 0) return errno;
      ::fsync(from);
    }
  }
  ::fsync(into);
  return std::nullopt;
}

std::optional<int> StagingFolder::write_list(const std::vector<ListedName>& names) const {
  if (auto error = write_synced_at(root_.get(), kListBeingWritten, names_list_text(names), 0600, O_TRUNC)) return error;
  // The bytes were synced before this rename, and the folder is synced after it. In the other
  // order, a power cut could leave the final name on a list whose content never reached the drive.
  if (::renameat(root_.get(), kListBeingWritten, root_.get(), kList) != 0 || ::fsync(root_.get()) != 0) return errno;
  return std::nullopt;
}

StagingList StagingFolder::read_list() const {
  if (!entry_status(root_.get(), kList)) return {};
  StagingList torn{StagingList::State::torn, {}};
  // O_NONBLOCK keeps the open from waiting for a writer if a pipe stands at this name; the file
  // type test then rejects it.
  FileDescriptor file(::openat(root_.get(), kList, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size > static_cast<off_t>(kMaxNamesListBytes))
    return torn;
  std::string text(static_cast<size_t>(status.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(file.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before the size fstat gave, so the text would be incomplete.
    if (n <= 0) return torn;
    done += static_cast<size_t>(n);
  }
  auto names = read_names_list_text(text);
  if (!names) return torn;
  return {StagingList::State::whole, std::move(*names)};
}

std::optional<int> StagingFolder::remove_list() const {
  if (::unlinkat(root_.get(), kList, 0) != 0) return errno;
  ::fsync(root_.get());
  return std::nullopt;
}

// The list is unlinked before the kept files, so a removal killed partway does not leave a list
// that still calls for files already deleted.
bool StagingFolder::remove() {
  if (!root_.valid()) return false;
  ::unlinkat(root_.get(), kList, 0);
  ::unlinkat(root_.get(), kListBeingWritten, 0);
  ::unlinkat(root_.get(), kCopyBeingMade, 0);
  for (auto [name, folder] : {std::pair{kNew, &fresh_}, std::pair{kOld, &kept_}}) {
    if (folder->valid()) {
      unlink_entries(folder->get());
      *folder = FileDescriptor();
      ::unlinkat(root_.get(), name, AT_REMOVEDIR);
    } else {
      ::unlinkat(root_.get(), name, 0);  // a link or a file in its place: only the entry goes
    }
  }
  root_ = FileDescriptor();
  // Earlier unlink results need no check: a folder can be removed only when empty, so anything
  // left behind makes this call fail.
  return ::unlinkat(program_folder_, name_.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace qv

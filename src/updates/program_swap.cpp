#include "updates/program_swap.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "common/json_record.h"
#include "common/path_components.h"
#include "common/text.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingPrefix = ".quorvale-update-";
// The names list holds the archive's names; no update holds more than a few.
constexpr size_t kMaxNamesBytes = 1 << 20;

// The folder an install works in, beside the program: the new files, the old entries kept aside,
// and the list of names whose presence means the moves are under way.
struct Staging {
  fs::path root;
  fs::path fresh() const { return root / "new"; }
  fs::path kept() const { return root / "old"; }
  fs::path names() const { return root / "names"; }
};

// A fresh staging folder, removed however the install ends unless keep() was called (old files
// that could not be put back stay in it).
class StagingFolder {
 public:
  explicit StagingFolder(const fs::path& beside) {
    std::string pattern = (beside / (std::string(kStagingPrefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
      error_ = errno;
      return;
    }
    staging_.root = pattern;
    if (::mkdir(staging_.fresh().c_str(), 0700) != 0 || ::mkdir(staging_.kept().c_str(), 0700) != 0) error_ = errno;
  }
  ~StagingFolder() {
    std::error_code ignored;
    if (!kept_ && !staging_.root.empty()) fs::remove_all(staging_.root, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const Staging& staging() const { return staging_; }
  int error() const { return error_; }
  void keep() { kept_ = true; }

 private:
  Staging staging_;
  int error_ = 0;
  bool kept_ = false;
};

// Nothing, or the system's text of the failure.
std::optional<std::string> write_synced(const fs::path& path, const std::string& bytes, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return os_error_text(errno);
  size_t done = 0;
  int error = 0;
  while (done < bytes.size() && error == 0) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<size_t>(n);
  }
  // The mode given to open() is narrowed by the umask; the program must stay executable.
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return os_error_text(error);
  return std::nullopt;
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string names_record(const std::vector<std::string>& names) {
  std::string record;
  for (const std::string& name : names) record += name + '\0';
  return record;
}

// The names a staging folder lists, or nothing when the list is not one this program wrote.
std::optional<std::vector<std::string>> read_names(const fs::path& path) {
  const FileText read = read_file_text(path);
  if (!read.ok || read.text.size() > kMaxNamesBytes || (!read.text.empty() && read.text.back() != '\0'))
    return std::nullopt;
  std::vector<std::string> names;
  for (size_t at = 0; at < read.text.size();) {
    const size_t end = read.text.find('\0', at);
    std::string name = read.text.substr(at, end - at);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    names.push_back(std::move(name));
    at = end + 1;
  }
  return names;
}

// Keeps the old entry of `name` aside, then renames the new file over it. The old entry is kept
// as a second link where the drive makes links, so the name never stands empty; else it is
// renamed aside. A folder in the way is left where it is (the rename over it fails).
// Nothing, or the system's error.
std::optional<int> put_in(const Staging& staging, const fs::path& folder, const std::string& name) {
  const fs::path target = folder / name, aside = staging.kept() / name;
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && !S_ISDIR(old.st_mode)) {
    if (::link(target.c_str(), aside.c_str()) != 0 && ::rename(target.c_str(), aside.c_str()) != 0) return errno;
    sync_folder(staging.kept());
  }
  if (::rename((staging.fresh() / name).c_str(), target.c_str()) != 0) return errno;
  return std::nullopt;
}

// Gives `name` back the entry it had before put_in, whichever step put_in reached. Renaming the
// kept link over its own file changes nothing. Nothing, or the system's error.
std::optional<int> put_back(const Staging& staging, const fs::path& folder, const std::string& name) {
  const fs::path target = folder / name, aside = staging.kept() / name;
  if (entry_exists(aside)) {
    if (::rename(aside.c_str(), target.c_str()) != 0) return errno;
    return std::nullopt;
  }
  if (entry_exists(staging.fresh() / name)) return std::nullopt;  // never moved in
  // Moved in where nothing was before.
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) return errno;
  return std::nullopt;
}

// Puts every name back, the last moved first. Nothing, or what could not be put back.
std::optional<std::string> put_all_back(const Staging& staging, const fs::path& folder,
                                        const std::vector<std::string>& names) {
  std::optional<std::string> failure;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (auto error = put_back(staging, folder, *name); error && !failure)
      failure = "could not put the old " + path_text(*name) + " back (" + os_error_text(*error) + ")";
  }
  sync_folder(folder);
  return failure;
}

std::string kept_in(const Staging& staging) {
  return " The old files are kept in " + path_text(staging.root) + ".";
}

// Undoes one staging folder that an earlier install left. Nothing, or why it could not be undone.
std::optional<std::string> undo_staging(const Staging& staging, const fs::path& folder) {
  if (entry_exists(staging.names())) {
    const auto names = read_names(staging.names());
    if (!names) return "An update that was cut short could not be undone: its list of files cannot be read." + kept_in(staging);
    if (auto failure = put_all_back(staging, folder, *names))
      return "An update that was cut short could not be undone: " + *failure + "." + kept_in(staging);
    if (::unlink(staging.names().c_str()) != 0)
      return "An update that was cut short could not be undone: " + os_error_text(errno) + "." + kept_in(staging);
  }
  // Without the list no move was under way: nothing in it is needed any more.
  std::error_code ignored;
  fs::remove_all(staging.root, ignored);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> undo_interrupted_update(const fs::path& program_path) {
  const fs::path folder = program_path.parent_path();
  std::vector<fs::path> left;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (!std::string_view(entry->d_name).starts_with(kStagingPrefix)) continue;
      struct stat status {};
      if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
        left.push_back(folder / entry->d_name);
    }
    closedir(dir);
  }
  std::optional<std::string> failure;
  for (const fs::path& root : left) {
    if (auto problem = undo_staging(Staging{root}, folder); problem && !failure) failure = problem;
  }
  return failure;
}

std::optional<std::string> swap_in_update(const std::vector<ArchiveFile>& files, const fs::path& program_path) {
  const fs::path folder = program_path.parent_path();
  const std::string program_name = program_path.filename().string();
  const bool has_program = std::any_of(files.begin(), files.end(), [&](const ArchiveFile& f) {
    return f.name == program_name;
  });
  if (!has_program) return "The update does not contain " + path_text(program_name) + ".";
  if (auto problem = undo_interrupted_update(program_path)) return problem;

  StagingFolder staging_folder(folder);
  const Staging& staging = staging_folder.staging();
  if (staging_folder.error() != 0)
    return "Could not make room for the update beside the program (" + os_error_text(staging_folder.error()) + ").";

  // The program last, so until the end the old program runs with its own files.
  std::vector<const ArchiveFile*> order;
  for (const auto& f : files)
    if (f.name != program_name) order.push_back(&f);
  for (const auto& f : files)
    if (f.name == program_name) order.push_back(&f);
  std::vector<std::string> names;
  for (const ArchiveFile* f : order) names.push_back(f->name);

  for (const ArchiveFile* f : order) {
    const unsigned mode = f->name == program_name ? 0755 : (f->mode & 0755) | 0600;
    if (auto error = write_synced(staging.fresh() / f->name, f->bytes, mode))
      return "Could not write " + path_text(f->name) + " of the update (" + *error + ").";
  }
  sync_folder(staging.fresh());
  if (const std::string error = write_file_atomic(staging.names(), names_record(names)); !error.empty())
    return "Could not write the update beside the program (" + error + ").";

  std::optional<std::string> failed;
  for (const std::string& name : names) {
    if (auto error = put_in(staging, folder, name)) {
      failed = "Could not put " + path_text(name) + " in place (" + os_error_text(*error) + ")";
      break;
    }
  }
  sync_folder(folder);
  // Once the list is gone the new files stay, even after a power cut.
  if (!failed && ::unlink(staging.names().c_str()) != 0)
    failed = "Could not finish putting the update in place (" + os_error_text(errno) + ")";
  if (!failed) return std::nullopt;

  if (auto undo_failure = put_all_back(staging, folder, names)) {
    staging_folder.keep();
    return *failed + ", and " + *undo_failure + "." + kept_in(staging);
  }
  return *failed + ". The program and the files beside it were left as they were.";
}

}  // namespace qv

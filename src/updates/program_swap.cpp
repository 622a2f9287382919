#include "updates/program_swap.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/json_record.h"
#include "common/text.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Removes the staging folder however the swap ends.
class StagingFolder {
 public:
  explicit StagingFolder(const fs::path& beside) {
    std::string pattern = (beside / ".quorvale-update-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
    else error_ = errno;
  }
  ~StagingFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& path() const { return path_; }
  int error() const { return error_; }

 private:
  fs::path path_;
  int error_ = 0;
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

}  // namespace

std::optional<std::string> swap_in_update(const std::vector<ArchiveFile>& files, const fs::path& program_path) {
  const fs::path folder = program_path.parent_path();
  const std::string program_name = program_path.filename().string();
  const bool has_program = std::any_of(files.begin(), files.end(), [&](const ArchiveFile& f) {
    return f.name == program_name;
  });
  if (!has_program) return "The update does not contain " + path_text(program_name) + ".";

  StagingFolder staging(folder);
  if (staging.path().empty())
    return "Could not make room for the update beside the program (" + os_error_text(staging.error()) + ").";

  // The program last, so a failure on the way leaves the old program to run.
  std::vector<const ArchiveFile*> order;
  for (const auto& f : files)
    if (f.name != program_name) order.push_back(&f);
  for (const auto& f : files)
    if (f.name == program_name) order.push_back(&f);

  for (const ArchiveFile* f : order) {
    const unsigned mode = f->name == program_name ? 0755 : (f->mode & 0755) | 0600;
    if (auto error = write_synced(staging.path() / f->name, f->bytes, mode))
      return "Could not write " + path_text(f->name) + " of the update (" + *error + ").";
  }
  sync_folder(staging.path());

  for (const ArchiveFile* f : order) {
    if (::rename((staging.path() / f->name).c_str(), (folder / f->name).c_str()) != 0)
      return "Could not put " + path_text(f->name) + " in place (" + os_error_text(errno) + ").";
  }
  sync_folder(folder);
  return std::nullopt;
}

}  // namespace qv

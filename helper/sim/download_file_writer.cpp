#include "helper/sim/download_file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helper/event_line.h"

namespace qv {

namespace {
// mkstemp makes the file private; a saved file gets the usual permissions under the umask.
mode_t saved_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string save_failure(int errnum) {
  return std::string("The file could not be saved (") + std::strerror(errnum) + ").";
}
}  // namespace

DownloadFileWriter::~DownloadFileWriter() { discard(); }

void DownloadFileWriter::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_path_.c_str());
  }
}

std::string DownloadFileWriter::open(const std::filesystem::path& folder, std::string_view name,
                                     bool overwrite) {
  final_path_ = folder / std::string(name);
  overwrite_ = overwrite;
  std::string pattern = (folder / ".qv-phone-XXXXXX").string();
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) return save_failure(errno);
  temp_path_ = pattern;
  return {};
}

std::string DownloadFileWriter::append(std::string_view bytes) {
  if (!write_all(fd_, bytes)) {
    int errnum = errno;
    discard();
    return save_failure(errnum);
  }
  return {};
}

std::string DownloadFileWriter::commit() {
  // No flush to disk is forced: the platform's framework forces none, nor does the backup for the
  // files it copies.
  if (::fchmod(fd_, saved_file_mode()) != 0) {
    int errnum = errno;
    discard();
    return save_failure(errnum);
  }
  ::close(fd_);
  fd_ = -1;
  unsigned flags = overwrite_ ? 0 : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, final_path_.c_str(), flags) != 0) {
    int errnum = errno;
    ::unlink(temp_path_.c_str());
    return save_failure(errnum);
  }
  return {};
}

}  // namespace qv

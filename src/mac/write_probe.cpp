#include "mac/write_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/json_record.h"

namespace qv {

std::string probe_folder_writable(const std::filesystem::path& folder) {
  std::filesystem::path test_file = folder / kWriteTestFileName;
  int fd = ::open(test_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return os_error_text(errno);
  const char content[] = {'o', 'k'};
  ssize_t written = ::write(fd, content, sizeof content);
  int write_errno = written < 0 ? errno : (written == sizeof content ? 0 : EIO);
  // A network volume may report a refused write only when the file is closed.
  int close_errno = ::close(fd) == 0 ? 0 : errno;
  if (write_errno != 0 || close_errno != 0) return os_error_text(write_errno != 0 ? write_errno : close_errno);
  ::unlink(test_file.c_str());
  return "";
}

}  // namespace qv

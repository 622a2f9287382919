#pragma once
// This process's own file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored) for the life of the object:
// its writes past it fail with "File too large", as a drive that holds no file that large answers.
// A program started meanwhile keeps the limit for its whole life.
#include <sys/resource.h>

namespace qv::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
};

}  // namespace qv::test

#include "engine/copy/size_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "engine/copy/copying.h"

namespace qv {

SizeProbe::SizeProbe(int folder, bool room_answer_holds)
    : folder_(folder), room_answer_holds_(room_answer_holds), name_(temp_copy_name(".quorvale-size-probe")) {}

SizeProbe::~SizeProbe() {
  if (file_.valid()) ::unlinkat(folder_, name_.c_str(), 0);
}

SizeAnswer SizeProbe::ask(uint64_t size) {
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return SizeAnswer::too_large;
  if (!file_.valid()) {
    // A leftover of ours under the temporary name is taken over; a link there is never followed.
    file_ = FileDescriptor(::openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file_.valid()) return SizeAnswer::unknown;
  }
  int error = 0;
  while (::ftruncate(file_.get(), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  (void)::ftruncate(file_.get(), 0);  // gives back whatever room it took
  if (error == 0) return SizeAnswer::holds;
  if (error == EFBIG) return SizeAnswer::too_large;
  if ((error == ENOSPC || error == EDQUOT) && room_answer_holds_) return SizeAnswer::holds;
  return SizeAnswer::unknown;
}

}  // namespace qv

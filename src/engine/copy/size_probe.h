#pragma once
// Asking a drive whether it holds a file of a given size, before anything is deleted for one: a
// temporary file in the backup folder is set to that size and cut back, and removed at the end.
// Where the drive keeps sparse files nothing is written; the system checks a file's largest size
// before it takes any room, so "File too large" is the drive's own answer.
#include <cstdint>
#include <string>

#include "common/file_descriptor.h"

namespace qv {

enum class SizeAnswer {
  holds,      // the drive took the size (or ran out of room only after taking it)
  too_large,  // "File too large": the drive holds no file this large
  unknown,    // it could not be asked
};

class SizeProbe {
 public:
  // `folder`: an open folder of the backup, proven ours. `room_answer_holds`: the drive's "no room
  // left" comes only after its size check (a format the system itself knows; a FUSE driver may
  // answer in any order, and its "no room" then tells nothing).
  SizeProbe(int folder, bool room_answer_holds);
  ~SizeProbe();
  SizeProbe(const SizeProbe&) = delete;
  SizeProbe& operator=(const SizeProbe&) = delete;

  SizeAnswer ask(uint64_t size);

 private:
  int folder_;
  bool room_answer_holds_;
  std::string name_;
  FileDescriptor file_;
};

}  // namespace qv

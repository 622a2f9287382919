#pragma once
// The newest files a backup copied, by modification time. The copying threads offer each file as
// its copy lands; at most `keep` are held however many files the backup copies.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A modification time: seconds and nanoseconds since 1970, as a file's status gives them.
struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
};

class NewestFiles {
 public:
  explicit NewestFiles(size_t keep) : keep_(keep) {}

  // Keeps the file when it is among the newest `keep` offered so far. Of files with the same time,
  // the one whose rel sorts first is kept, so the result does not depend on the threads' order.
  // Safe to call from several threads at once.
  void offer(std::string_view rel, FileTime modified);

  // The rels kept, newest first (invalid UTF-8 as U+FFFD).
  std::vector<std::string> newest_first() const;

 private:
  struct Kept {
    FileTime modified;
    std::string rel;
  };
  // Ranks a before b: newer, or as new with a rel that sorts first.
  static bool ranks_before(const FileTime& a_time, std::string_view a_rel, const Kept& b);

  const size_t keep_;
  mutable std::mutex mutex_;
  std::vector<Kept> heap_;  // the one ranked last on top, so it is the one let go
};

}  // namespace qv

#pragma once
// Lets the program's worker threads (the scan, the copy, the walk of the backup) start only a
// given number of times while the object lives; later starts fail as on a system out of threads.
#include <atomic>
#include <memory>

#include "engine/threads/ordered_tasks.h"

namespace qv::test {

class LimitedWorkerStarts {
 public:
  explicit LimitedWorkerStarts(int allowed);
  ~LimitedWorkerStarts();  // puts the starter back as it was
  LimitedWorkerStarts(const LimitedWorkerStarts&) = delete;
  LimitedWorkerStarts& operator=(const LimitedWorkerStarts&) = delete;

  int refused() const { return counts_->refused; }

 private:
  struct Counts {
    std::atomic<int> left, refused{0};
  };
  std::shared_ptr<Counts> counts_;
  WorkerStarter before_;
};

}  // namespace qv::test

#include "fakes/app/job_wait.h"

#include <mutex>
#include <thread>

namespace qv::test {

std::optional<Job> wait_for_job_end(const SharedJob& job, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(job->mutex);
      if (!job->value.running) return job->value;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

}  // namespace qv::test

/*
 * Swaps the shared worker starter for one that counts down and then throws EAGAIN, and puts the
 * old one back at the end.
 */
#include "fakes/engine/worker_starts.h"

#include <cerrno>
#include <system_error>
#include <thread>

namespace qv::test {

LimitedWorkerStarts::LimitedWorkerStarts(int allowed)
    : counts_(std::make_shared<Counts>()), before_(worker_starter().get()) {
  counts_->left = allowed;
  // The starter shares ownership of the counts, so a copy of it never points into a dead object.
  worker_starter().set([counts = counts_, start = before_](std::function<void()> work) {
    if (counts->left-- <= 0) {
      ++counts->refused;
      throw std::system_error(EAGAIN, std::generic_category());
    }
    return start(std::move(work));
  });
}

LimitedWorkerStarts::~LimitedWorkerStarts() { worker_starter().set(before_); }

}  // namespace qv::test

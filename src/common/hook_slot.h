#pragma once
// A process-wide hook that one part of the program installs (usually at start-up) and others call
// from any thread: the caller takes a copy under the lock and runs it without holding the lock.
#include <mutex>
#include <utility>

namespace qv {

template <typename Hook>
class HookSlot {
 public:
  explicit HookSlot(Hook initial = {}) : hook_(std::move(initial)) {}

  void set(Hook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  Hook get() const {
    std::lock_guard lock(mutex_);
    return hook_;
  }

 private:
  mutable std::mutex mutex_;
  Hook hook_;
};

}  // namespace qv

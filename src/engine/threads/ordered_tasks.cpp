/*
 * Holds the shared thread starter, a plain std::thread unless another is set.
 */
#include "engine/threads/ordered_tasks.h"

namespace qv {

HookSlot<WorkerStarter>& worker_starter() {
  static HookSlot<WorkerStarter> slot{[](std::function<void()> work) { return std::thread(std::move(work)); }};
  return slot;
}

}  // namespace qv

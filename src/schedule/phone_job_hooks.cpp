/*
 * Keeps the installed phone hooks under a mutex and hands out copies that can be called even when
 * nothing was installed.
 */
#include "schedule/phone_job_hooks.h"

#include <mutex>

namespace qv {
namespace {

std::mutex hooks_mutex;
PhoneJobHooks installed;

}  // namespace

void set_phone_job_hooks(PhoneJobHooks hooks) {
  std::lock_guard lock(hooks_mutex);
  installed = std::move(hooks);
}

PhoneJobHooks phone_job_hooks() {
  std::lock_guard lock(hooks_mutex);
  PhoneJobHooks hooks = installed;
  if (!hooks.phone_ready) hooks.phone_ready = [](const std::string&) { return false; };
  if (!hooks.start_phone_job) {
    hooks.start_phone_job = [](const SharedJob&, const SharedProgress&, const std::string&) {
      return std::optional<std::string>("Phone copies are not available.");
    };
  }
  return hooks;
}

}  // namespace qv

/*
 * Decides whether a file's data is kept only online, either from the dataless flag in its status
 * or from a replacement probe. Both checks ask replaced_probe first and fall back to the system's
 * flag when it returns null.
 */
#include "mac/online_only.h"

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace qv {
namespace {

std::mutex probe_mutex;
std::shared_ptr<const std::function<bool(const std::filesystem::path&)>> probe_override;
std::atomic<bool> has_override{false};

// The Mac marks such files with SF_DATALESS in st_flags; this system has no such flag.
bool dataless(const struct stat& st) {
#ifdef SF_DATALESS
  return (st.st_flags & SF_DATALESS) != 0;
#else
  (void)st;
  return false;
#endif
}

bool system_probe(const std::filesystem::path& path) {
  struct stat st {};
  // A link is judged itself, not its target, and a path that cannot be examined counts as not
  // online-only.
  return ::lstat(path.c_str(), &st) == 0 && dataless(st);
}

std::shared_ptr<const std::function<bool(const std::filesystem::path&)>> replaced_probe() {
  // While no replacement is set, the flag spares each check the mutex.
  if (!has_override.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard lock(probe_mutex);
  // The copy shares ownership, so the caller can run the probe after the lock is released, even if
  // another thread replaces it meanwhile.
  return probe_override;
}

}  // namespace

bool is_kept_online_only(const std::filesystem::path& path) {
  const auto probe = replaced_probe();
  return probe ? (*probe)(path) : system_probe(path);
}

bool is_kept_online_only(const struct stat& status, const std::function<std::filesystem::path()>& path) {
  const auto probe = replaced_probe();
  return probe ? (*probe)(path()) : dataless(status);
}

void set_online_only_probe(std::function<bool(const std::filesystem::path&)> probe) {
  std::lock_guard lock(probe_mutex);
  if (probe) {
    probe_override = std::make_shared<const std::function<bool(const std::filesystem::path&)>>(std::move(probe));
  } else {
    probe_override.reset();
  }
  has_override.store(probe_override != nullptr, std::memory_order_release);
}

}  // namespace qv

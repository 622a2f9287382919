#include "phone/look/phone_look_cache.h"

#include <map>
#include <mutex>
#include <utility>

namespace qv {

namespace {

struct LookCache {
  std::mutex lock;
  std::map<std::string, PhoneLookEntry> entries;
};

LookCache& look_cache() {
  static LookCache cache;
  return cache;
}

}  // namespace

void store_phone_look(const std::string& key, PhoneLookEntry entry) {
  LookCache& cache = look_cache();
  std::lock_guard guard(cache.lock);
  cache.entries[key] = std::move(entry);
}

std::optional<PhoneLookEntry> stored_phone_look(const std::string& key) {
  LookCache& cache = look_cache();
  std::lock_guard guard(cache.lock);
  auto found = cache.entries.find(key);
  if (found == cache.entries.end()) return std::nullopt;
  return found->second;
}

}  // namespace qv

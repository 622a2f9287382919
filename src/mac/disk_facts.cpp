/*
 * Reads a device's facts from the disk utility's property list by plain text search, without an
 * XML parser. disk_facts looks in the cache first, and otherwise runs the tool and passes its
 * output to disk_facts_from_plist, which picks out single keys. The cache is shared by all threads
 * and guarded by a mutex; entries are not removed, so a device name keeps its first cached answer.
 */
#include "mac/disk_facts.h"

#include <map>
#include <mutex>

#include "common/ascii_case.h"
#include "common/process_runner.h"
#include "common/text.h"

namespace qv {
namespace {

// Guards the map below; hold it for every access to the cache.
std::mutex cache_mutex;
std::map<std::string, DiskFacts>& disk_info_cache() {
  static std::map<std::string, DiskFacts> cache;
  return cache;
}

// The text right after the first "<key>{key}</key>" and the white space that follows it.
std::optional<std::string_view> after_key(std::string_view plist, std::string_view key) {
  std::string tag = "<key>" + std::string(key) + "</key>";
  size_t at = plist.find(tag);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = plist.substr(at + tag.size());
  size_t text = rest.find_first_not_of(" \t\r\n\f\v");
  // A key with nothing behind it gives an empty view, not nothing; both readers then miss their
  // tag and report no value or false.
  return text == std::string_view::npos ? std::string_view() : rest.substr(text);
}

}  // namespace

std::optional<std::string> plist_string_value(std::string_view plist, std::string_view key) {
  auto rest = after_key(plist, key);
  constexpr std::string_view open = "<string>", close = "</string>";
  if (!rest || !rest->starts_with(open)) return std::nullopt;
  rest->remove_prefix(open.size());
  size_t end = rest->find(close);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(rest->substr(0, end));
}

bool plist_bool_value(std::string_view plist, std::string_view key) {
  auto rest = after_key(plist, key);
  return rest && rest->starts_with("<true/>");
}

DiskFacts disk_facts_from_plist(std::string_view plist) {
  DiskFacts facts;
  auto bus = plist_string_value(plist, "BusProtocol");
  if (!bus) bus = plist_string_value(plist, "Protocol");
  // The bus name settles it first: a disk image is skipped whatever the other keys say. Otherwise
  // a volume is skipped only when it is "Virtual" and its bus is missing or empty, so a virtual
  // volume with bus "USB" stays. A missing VirtualOrPhysical key compares unequal and does not
  // skip.
  if (bus && ascii_iequals(*bus, "Disk Image")) {
    facts.skip = true;
  } else {
    facts.skip = plist_string_value(plist, "VirtualOrPhysical") == std::optional<std::string>("Virtual") &&
                 (!bus || bus->empty());
  }
  facts.internal = plist_bool_value(plist, "Internal");
  facts.removable = plist_bool_value(plist, "Ejectable") || plist_bool_value(plist, "RemovableMedia") ||
                    plist_bool_value(plist, "Removable");
  return facts;
}

DiskFacts disk_facts(const std::string& device) {
  {
    // The lock ends with this block, so a run of up to 30 seconds does not hold up other threads.
    // Two threads may then ask about the same device at once, and both store their answer.
    std::lock_guard lock(cache_mutex);
    auto found = disk_info_cache().find(device);
    if (found != disk_info_cache().end()) return found->second;
  }
  ProgramRun run;
  run.program = "/usr/sbin/diskutil";
  run.args = {"info", "-plist", device};
  run.time_limit = std::chrono::seconds(30);
  ProgramResult result = run_program(run);
  std::string text = result.started ? utf8_lossy(result.out) : std::string();
  DiskFacts facts = disk_facts_from_plist(text);
  if (!text.empty()) {
    std::lock_guard lock(cache_mutex);
    disk_info_cache()[device] = facts;
  }
  return facts;
}

}  // namespace qv

/*
 * Gathers facts about the Mac by running small system programs and tidying their output.
 * system_info, computer_name and hardware_id each keep their first answer in a function-local
 * static, so a failed first try is kept for the life of the process as well. user_name reads the
 * environment anew on each call, though system_info holds on to the value it first saw.
 */
#include "app/system_info.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "app/system_programs.h"
#include "common/platform_roots.h"
#include "common/text.h"

namespace qv {

namespace {

// Rounds bytes to whole GiB: 17179869184 gives "16 GB RAM".
std::string memory_text(const std::string& memsize) {
  uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(memsize.data(), memsize.data() + memsize.size(), bytes);
  // Text left over after the digits, or a number too large for 64 bits, gives an empty text
  // instead of a wrong size.
  if (memsize.empty() || error != std::errc() || end != memsize.data() + memsize.size()) return {};
  char buffer[32];
  const double gib = static_cast<double>(bytes) / 1073741824.0;
  const auto out = std::to_chars(buffer, buffer + sizeof buffer, gib, std::chars_format::fixed, 0).ptr;
  return std::string(buffer, out) + " GB RAM";
}

SystemInfo read_system_info() {
  SystemInfo info;
  const std::string version = run_command("/usr/bin/sw_vers", {"-productVersion"});
  info.windows = version.empty() ? "macOS" : "macOS " + version;
  info.cpu = run_command("/usr/sbin/sysctl", {"-n", "machdep.cpu.brand_string"});
  info.ram = memory_text(run_command("/usr/sbin/sysctl", {"-n", "hw.memsize"}));
  const auto home = home_folder();
  info.home = home ? path_text(*home) : std::string();
  info.name = computer_name();
  info.user = user_name();
  return info;
}

}  // namespace

SystemInfo system_info() {
  static const SystemInfo info = read_system_info();
  return info;
}

std::string computer_name() {
  static const std::string name = [] {
    std::string answer = run_command("/usr/sbin/scutil", {"--get", "ComputerName"});
    return answer.empty() ? std::string("Mac") : answer;
  }();
  return name;
}

std::string user_name() {
  const char* user = std::getenv("USER");
  if (!user || !is_valid_utf8(user)) return {};
  return user;
}

std::string hardware_id() {
  static const std::string id =
      platform_uuid_in(run_command("/usr/sbin/ioreg", {"-rd1", "-c", "IOPlatformExpertDevice"}));
  return id;
}

std::string platform_uuid_in(std::string_view listing) {
  // A line such as:   "IOPlatformUUID" = "6F3C1D2A-...-9B21"
  constexpr std::string_view key = "\"IOPlatformUUID\"";
  const size_t at = listing.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view rest = listing.substr(at + key.size());
  const size_t open = rest.find_first_not_of(" =");
  // Between key and value only spaces and "=" may stand, with at least one "=", so a key without
  // an assignment is refused.
  if (open == std::string_view::npos || rest[open] != '"' || rest.substr(0, open).find('=') == std::string_view::npos)
    return {};
  rest.remove_prefix(open + 1);
  const size_t close = rest.find('"');
  // A missing closing quote, an empty value or more than 64 characters counts as no id.
  if (close == std::string_view::npos || close == 0 || close > 64) return {};
  const std::string_view id = rest.substr(0, close);
  // The cast matters: std::isxdigit is undefined for most negative values, which a signed char
  // holding a non-ASCII byte would give.
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return {};
  return std::string(id);
}

nlohmann::ordered_json system_info_json(const SystemInfo& info) {
  return nlohmann::ordered_json{{"windows", info.windows}, {"cpu", info.cpu}, {"ram", info.ram},
                                {"name", info.name},       {"home", info.home}, {"user", info.user}};
}

}  // namespace qv

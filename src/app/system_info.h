#pragma once
// Facts about this computer for the overview, made once per process on first use.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv {

struct SystemInfo {
  std::string windows;  // the system name and version ("macOS 14.5"); the page reads it under this key
  std::string cpu;
  std::string ram;      // "16 GB RAM", or empty
  std::string name;
  std::string home;
  std::string user;
  bool operator==(const SystemInfo&) const = default;
};

SystemInfo system_info();
// The computer name ("Mac" when the system gives none).
std::string computer_name();
// The user's login name, or empty.
std::string user_name();
// The computer's hardware id (its platform UUID), or empty where the system gives none.
std::string hardware_id();
// The platform UUID in the system registry's listing of the platform device, or empty.
std::string platform_uuid_in(std::string_view listing);

nlohmann::ordered_json system_info_json(const SystemInfo& info);

}  // namespace qv

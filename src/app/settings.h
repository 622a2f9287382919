#pragma once
// The user's choices and the few values the program keeps for itself, stored whole in
// settings.json. Nothing stays in memory: read with load_settings, change, write back whole.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

struct Dest {
  std::string root;    // drive, mounted share or folder that holds the backup folder
  std::string kind;    // "removable", "fixed", "network", "folder" or "cloud"
  std::string label;   // the place's name as the screens show it
  std::string folder;  // the backup folder's name inside root; empty = the default name
  bool operator==(const Dest&) const = default;
};

// The result of one copy of a phone.
struct PhoneRun {
  std::string name;
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t kept = 0;
  uint64_t media = 0;
  std::string oldest;  // "YYYY-MM" or empty
  std::string newest;
  uint64_t also_in_backup = 0;
  std::string folder;
  uint64_t on_phone_files = 0;
  uint64_t on_phone_bytes = 0;
  uint64_t storage_total = 0;
  uint64_t storage_free = 0;
  std::string problem;  // empty = the copy completed
  std::vector<std::string> errors;
  bool operator==(const PhoneRun&) const = default;
};

struct PhoneSetting {
  std::string key;
  std::string name;
  std::string kind;    // "iphone" or "android"
  std::string folder;  // under "Phones" in the backup; empty = made from name
  bool on = false;
  int64_t last_ok = 0;
  int64_t last_try = 0;
  PhoneRun last;
  bool operator==(const PhoneSetting&) const = default;
};

struct Settings {
  std::string mode = "all";
  std::vector<std::string> picked;
  std::vector<std::string> extra;
  std::optional<Dest> dest;
  bool eject_after = false;
  bool watch_drive = true;
  std::string freq = "daily";
  uint32_t every_hours = 4;
  std::vector<uint8_t> days{1, 3, 5};
  std::string month_mode = "day";
  uint8_t month_day = 1;
  uint8_t month_nth = 1;
  uint8_t month_wday = 6;
  std::vector<std::string> dates;
  uint32_t at_min = 1200;
  bool setup_done = false;
  uint32_t terms_accepted = 0;
  std::vector<PhoneSetting> phones;
  bool cloud_fetch = true;
  // When the backup plan (how often, which days, dates, time) last changed; 0 before it is known.
  // Only for the page's words: a planned time before it is not called missed. The scheduler does
  // not read it: a backup due under one plan stays due whatever the user clicks.
  int64_t plan_since = 0;
  bool operator==(const Settings&) const = default;
};

// The application data folder, created when missing (a failure is left to the file operation that follows).
std::filesystem::path data_dir();
std::filesystem::path settings_path();

Settings default_settings();

// The stored settings, or the defaults when there is no usable file. Never fails, never writes.
Settings load_settings();

// Drops the cached PC report, then replaces the settings file with the record.
// Gives nothing, or the system's text "{message} (os error {n})".
std::optional<std::string> write_settings(const Settings& settings);

// The one read-change-write of the settings: load, change, write, under a process-wide lock so
// that two writers never lose each other's change. Every writer should come through here.
// The change must not call write_settings or update_settings itself (the lock is not recursive).
std::optional<std::string> update_settings(const std::function<void(Settings&)>& change);

// JSON forms. Reading is strict: a wrong type, a value out of range or a null list fails the whole record.
// A record may be an object or an array of its values in field order.
std::optional<Settings> settings_from_json(const nlohmann::ordered_json& value);
std::optional<PhoneRun> phone_run_from_json(const nlohmann::ordered_json& value);
nlohmann::ordered_json settings_json(const Settings& settings);
nlohmann::ordered_json phone_run_json(const PhoneRun& run);
// The settings file's text: pretty-printed with two-space indents, no final line break.
std::string settings_file_text(const Settings& settings);

}  // namespace qv

#pragma once
// The terms of use: the edition built into the program, or a newer complete edition that the
// update check stored as terms.json in the application data folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

struct Section {
  std::string heading;  // with its number, e.g. "1. Who we are"
  std::vector<std::string> paras;
  bool operator==(const Section&) const = default;
};

struct Terms {
  uint32_t version = 0;  // larger is newer
  std::string updated;   // "YYYY-MM-DD", not verified
  std::string title;
  std::string intro;
  std::vector<Section> sections;
  bool operator==(const Terms&) const = default;
};

// The built-in edition's JSON text, compiled into the program.
std::string_view builtin_terms_text();

// Strict reading: all keys present, none repeated, nothing but white space after the value.
std::optional<Terms> parse_terms(std::string_view text);
// A nonzero version, a title, at least one section and no empty heading.
bool terms_complete(const Terms& terms);

std::filesystem::path terms_path();

// The stored edition when it is complete and newer than the built-in one, else the built-in one.
Terms load_terms();

// Records an acceptance: the larger of the stored value and min(version, current edition).
// Gives nothing, or the system's text of the settings write error.
std::optional<std::string> record_terms_accepted(uint32_t version);

nlohmann::ordered_json terms_json(const Terms& terms);

}  // namespace qv

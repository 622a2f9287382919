/*
 * Reads and writes the record of mounted shares as JSON, with strict parsing: one wrong part
 * refuses the whole text. remember_known_share reads the file, changes one entry and writes
 * everything back under a lock, while load_known_shares only reads and treats a refused text as an
 * empty record.
 */
#include "mac/known_shares.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "common/json_record.h"
#include "common/platform_roots.h"

namespace qv {

namespace {

std::mutex& known_shares_write_lock() {
  static std::mutex lock;
  return lock;
}

bool is_share_pair(const nlohmann::json& value) {
  return value.is_array() && value.size() == 2 && value[0].is_string() && value[1].is_string();
}

}  // namespace

std::filesystem::path network_folders_path() { return app_data_folder() / "network-folders.json"; }

std::optional<Known> parse_known_shares(std::string_view text) {
  int shares_keys = 0;
  auto count_top_level_shares = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    // A parsed object keeps only one of two equal keys, so repeats must be counted during parsing.
    // Depth 1 is the outermost object; a mount path named "shares" lies deeper and is not counted.
    if (depth == 1 && event == nlohmann::json::parse_event_t::key && parsed == "shares") ++shares_keys;
    return true;
  };
  // The plain (not ordered) reader lets a repeated mount path take its later value.
  nlohmann::json document = nlohmann::json::parse(text, count_top_level_shares, false);
  if (document.is_discarded() || !document.is_object() || shares_keys != 1) return std::nullopt;
  const nlohmann::json& shares = document["shares"];
  if (!shares.is_object()) return std::nullopt;

  Known known;
  for (const auto& [mount_path, pair] : shares.items()) {
    if (!is_share_pair(pair)) return std::nullopt;
    known.shares[mount_path] = KnownShare{pair[0].get<std::string>(), pair[1].get<std::string>()};
  }
  return known;
}

std::string known_shares_text(const Known& known) {
  ojson shares = ojson::object();
  // The map is sorted by mount path and the ordered JSON keeps that order, so equal records give
  // equal text.
  for (const auto& [mount_path, share] : known.shares) shares[mount_path] = ojson::array({share.server, share.share});
  ojson document = ojson::object();
  document["shares"] = std::move(shares);
  return document.dump(2);
}

Known load_known_shares() {
  FileText file = read_file_text(network_folders_path());
  if (!file.ok) return {};
  return parse_known_shares(file.text).value_or(Known{});
}

std::string remember_known_share(const std::string& mount_path, const KnownShare& share) {
  // Held from reading to writing; otherwise two writers could start from the same record and the
  // later one would drop the other's entry.
  std::lock_guard guard(known_shares_write_lock());
  std::filesystem::path path = network_folders_path();
  FileText file = read_file_text(path);
  std::optional<Known> parsed = file.ok ? parse_known_shares(file.text) : std::nullopt;
  // A missing file is a normal first use. One that is there but gave no record is kept aside
  // first, and if that fails the error is returned and the file is not overwritten.
  if (!parsed && !file.missing) {
    if (std::string kept = keep_aside_before_replacing(path); !kept.empty()) return kept;
  }
  Known known = parsed.value_or(Known{});
  known.shares[mount_path] = share;
  return write_file_atomic(path, known_shares_text(known));
}

}  // namespace qv

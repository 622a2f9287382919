#pragma once
// The update manifest at the site address + "/backup/mac/latest.json" (format in README, "Update manifest").
#include <string>
#include <string_view>
#include <variant>

namespace qv {

struct UpdateOffer {
  std::string version;    // semantic version of the update
  std::string url;        // where the archive is
  std::string signature;  // the minisign signature file of the archive (decoded from the manifest's Base64)
  std::string notes;      // what changed, may be empty
};

// The offer, or one sentence on what is wrong with the manifest.
std::variant<UpdateOffer, std::string> parse_update_manifest(std::string_view text);

}  // namespace qv

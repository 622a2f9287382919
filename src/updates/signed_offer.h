#pragma once
// Ties an offered update to its signature: the signed trusted comment must name the offered
// version and the archive's file name, so a genuinely signed older archive cannot be offered as
// a newer one (format in README, "Update manifest").
#include <optional>
#include <string>
#include <string_view>

#include "updates/update_manifest.h"

namespace qv {

// The last part of the address's path (query and fragment left off); empty when it ends in "/".
std::string archive_name_of(std::string_view url);

// Nothing when the offer's signature file carries a trusted comment signed by the key that names
// exactly the offer's version and archive name; else one sentence saying why not.
std::optional<std::string> check_signed_offer(const UpdateOffer& offer, std::string_view public_key_file);

}  // namespace qv

#pragma once
// The phones the camera helper reports, with their stable key ("mac-" + helper id), a display
// name and a maker, sorted by name. The ConnectedPhone record itself is in engine/backup/phone_step.h.
#include <vector>

#include "engine/backup/phone_step.h"
#include "phone/helper/helper_link.h"

namespace qv {

// May start the helper; never fails: with no helper running the list is empty.
std::vector<ConnectedPhone> connected_phones();

ConnectedPhone connected_phone_from(const HelperDevice& device);
// Byte-wise order of the names.
bool compare_phones(const ConnectedPhone& a, const ConnectedPhone& b);

// The connected phone with exactly this key, or none.
std::optional<ConnectedPhone> connected_phone_with_key(const std::vector<ConnectedPhone>& phones, const std::string& key);

}  // namespace qv

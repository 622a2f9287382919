#pragma once
// The maker of a phone as one key of the page's table of makers: "apple", "samsung", "google",
// "motorola", "oneplus", "xiaomi", "oppo", "vivo", "lg", "sony", "huawei", "nokia" or "android".
#include <string>

#include "engine/backup/phone_step.h"

namespace qv {

// From the words of its brand, name and label; failing those, "apple" for kind "iphone", else "android".
std::string brand_key(const ConnectedPhone& phone);

}  // namespace qv

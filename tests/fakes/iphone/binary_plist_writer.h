#pragma once
// Writes the binary property-list form, so that fakes can answer the way a real peer may.
#include <string>

#include "iphone/plist_value.h"

namespace qv::test {

std::string write_plist_binary(const PlistValue& value);

}  // namespace qv::test

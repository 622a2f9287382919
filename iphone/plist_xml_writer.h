#pragma once
// Writes a property list as an XML document: the XML declaration, the document type line, a
// "plist" root of version "1.0", one tab of indent per level, dictionary keys in insertion order.
#include <optional>
#include <string>

#include "iphone/plist_value.h"

namespace qv {

// The document, or none with the reason in *error (text that is not valid UTF-8 or not allowed in XML).
std::optional<std::string> write_plist_xml(const PlistValue& value, std::string* error = nullptr);

}  // namespace qv

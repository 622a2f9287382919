/*
 * Joins fixed text with the given entries, so a changed tab or line feed in a request shows up as
 * a difference.
 */
#include "fakes/iphone/expected_plist.h"

namespace qv::test {

// Each entry must bring its own closing line feed, as the entry functions do.
std::string expected_dict_document(const std::string& entry_lines) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "<dict>\n" +
         entry_lines + "</dict>\n</plist>\n";
}

// Key and value go in unescaped, so a caller writes "&" as "&amp;".
std::string expected_string_entry(const std::string& key, const std::string& value) {
  return "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
}

std::string expected_integer_entry(const std::string& key, std::int64_t value) {
  return "\t<key>" + key + "</key>\n\t<integer>" + std::to_string(value) + "</integer>\n";
}

}  // namespace qv::test

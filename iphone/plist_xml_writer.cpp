/*
 * Turns a property-list value into XML text by walking it recursively and appending to one string.
 * write picks a write_item overload by the stored type; numbers, dates and data go through
 * element, while arrays and dictionaries go through container, whose body calls write again one
 * level deeper. Any step that returns false stops the walk, with the reason left in error. The
 * text built so far is then incomplete, and write_plist_xml drops it.
 */
#include "iphone/plist_xml_writer.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "iphone/base64.h"
#include "common/text.h"

namespace qv {

namespace {

// One instance serves one document, since neither out nor error is reset between calls to write.
class XmlWriter {
 public:
  // Overload resolution works on the exact stored type, so a type added to storage() needs a
  // write_item of its own.
  bool write(const PlistValue& value, int depth) {
    return std::visit([&](const auto& v) { return write_item(v, depth); }, value.storage());
  }
  std::string out;
  std::string error;

 private:
  void indent(int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

  // Checks the encoding of the whole text first, then appends it byte by byte: "a<b" becomes
  // "a&lt;b". Bytes of multi-byte characters pass through unchanged.
  bool escaped(std::string_view text) {
    if (!is_valid_utf8(text)) return fail("text is not valid UTF-8");
    for (char c : text) {
      // Where char is signed, bytes from 0x80 up are negative and would pass for control
      // characters without this cast.
      auto u = static_cast<unsigned char>(c);
      if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') return fail("text holds a control character");
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;  // a reader turns a bare CR into LF
        default: out += c;
      }
    }
    return true;
  }
  bool fail(std::string why) {
    error = std::move(why);
    return false;
  }
  // raw_text is not escaped, so it must hold no markup characters; the callers pass numbers, dates
  // and base64.
  bool element(int depth, std::string_view name, std::string_view raw_text) {
    indent(depth);
    out.append("<").append(name).append(">").append(raw_text).append("</").append(name).append(">\n");
    return true;
  }
  bool write_item(const std::string& s, int depth) {
    indent(depth);
    out += "<string>";
    if (!escaped(s)) return false;
    out += "</string>\n";
    return true;
  }
  bool write_item(std::int64_t i, int depth) { return element(depth, "integer", std::to_string(i)); }
  bool write_item(double d, int depth) {
    if (!std::isfinite(d)) return fail("real is not finite");
    char buf[64];
    // Seventeen significant digits are enough for any double to read back as the same value; 0.1
    // is written as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return element(depth, "real", buf);
  }
  bool write_item(bool b, int depth) {
    indent(depth);
    out += b ? "<true/>\n" : "<false/>\n";
    return true;
  }
  bool write_item(const PlistDate& date, int depth) {
    constexpr double kUnixAt2001 = 978307200.0;
    // Rounds down, so half a second before 1970 becomes -1, not 0. A NaN survives this step and
    // fails the negated range test below, where both comparisons are false.
    const double unix_seconds = std::floor(date.seconds_since_2001 + kUnixAt2001);
    // Outside what a time_t holds, the conversion itself would be undefined.
    if (!(unix_seconds > -9.2e18 && unix_seconds < 9.2e18)) return fail("date out of range");
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) return fail("date out of range");
    // Large enough for a ten-digit year, which takes 26 characters and the final zero.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return element(depth, "date", buf);
  }
  bool write_item(const Bytes& data, int depth) { return element(depth, "data", base64_encode(data)); }
  bool write_item(const PlistUid&, int) { return fail("a keyed-archive reference has no XML form"); }
  // "<name/>" when empty, else the element around what write_body writes one level deeper.
  template <class Body>
  bool container(int depth, std::string_view name, bool empty, Body write_body) {
    indent(depth);
    if (empty) {
      out.append("<").append(name).append("/>\n");
      return true;
    }
    out.append("<").append(name).append(">\n");
    if (!write_body()) return false;
    indent(depth);
    out.append("</").append(name).append(">\n");
    return true;
  }
  bool write_item(const PlistArray& array, int depth) {
    return container(depth, "array", array.empty(), [&] {
      for (const auto& item : array)
        if (!write(item, depth + 1)) return false;
      return true;
    });
  }
  bool write_item(const PlistDict& dict, int depth) {
    return container(depth, "dict", dict.empty(), [&] {
      for (const auto& [key, value] : dict.entries()) {
        indent(depth + 1);
        out += "<key>";
        if (!escaped(key)) return false;
        out += "</key>\n";
        if (!write(value, depth + 1)) return false;
      }
      return true;
    });
  }
};

}  // namespace

// Touches *error only on failure. The top value is written at depth 0, so it has no indent under
// the root.
std::optional<std::string> write_plist_xml(const PlistValue& value, std::string* error) {
  XmlWriter writer;
  writer.out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  if (!writer.write(value, 0)) {
    if (error != nullptr) *error = writer.error;
    return std::nullopt;
  }
  writer.out += "</plist>\n";
  return std::move(writer.out);
}

}  // namespace qv

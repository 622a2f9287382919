// The XML form, read through pugixml.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <pugixml.hpp>

#include "iphone/base64.h"
#include "iphone/plist_reader.h"

namespace qv {

namespace {

// Carries a conversion error from any nesting depth up to read_plist_xml, which catches it and
// returns why as the result's message.
struct Failure {
  std::string why;
};

// Joins the direct text and CDATA children and skips other nodes, so a<![CDATA[b]]>c gives "abc".
// The result type is a parameter so that data elements can collect their text in Bytes instead of
// a string.
template <class Text = std::string>
Text text_of_node(const pugi::xml_node& node) {
  Text text;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) continue;
    std::string_view piece = child.value();
    text.insert(text.end(), piece.begin(), piece.end());
  }
  return text;
}

std::string_view trimmed(std::string_view s) {
  const char* space = " \t\r\n";
  auto first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// errno is cleared first because strtoll reports overflow through it and does not reset it on
// success.
std::int64_t parse_integer(std::string_view text) {
  std::string t(trimmed(text));
  if (t.empty()) throw Failure{"empty integer"};
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 10);
  // The end test rejects trailing characters, as in "12x". The first-character test rejects a
  // leading form feed or vertical tab, which trimmed keeps but strtoll would skip.
  if (errno != 0 || end != t.c_str() + t.size() || !(t[0] == '-' || t[0] == '+' || (t[0] >= '0' && t[0] <= '9')))
    throw Failure{"bad integer"};
  return v;
}

// Empty text needs its own test: strtod then leaves end at the start, which is also the end of an
// empty string.
double parse_real(std::string_view text) {
  std::string t(trimmed(text));
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (t.empty() || end != t.c_str() + t.size()) throw Failure{"bad real"};
  return v;
}

// Reads the time as UTC and rebases it to seconds since 2001, so "2001-01-01T00:01:00Z" gives 60.
// Dates before 2001 come out negative.
PlistDate parse_date(std::string_view text) {
  std::string t(trimmed(text));
  std::tm tm{};
  const char* end = strptime(t.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  if (end == nullptr || *end != '\0') throw Failure{"bad date"};
  constexpr double kUnixAt2001 = 978307200.0;
  return PlistDate{static_cast<double>(timegm(&tm)) - kUnixAt2001};
}

PlistValue convert(const pugi::xml_node& node, int depth);

PlistDict convert_dict(const pugi::xml_node& node, int depth) {
  PlistDict dict;
  pugi::xml_node child = node.first_child();
  // Steps past the element it returns, so successive calls yield key, value, key, value. Text
  // between elements is skipped, and a null node marks the end.
  auto next_element = [&]() {
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    pugi::xml_node found = child;
    if (child) child = child.next_sibling();
    return found;
  };
  for (pugi::xml_node key = next_element(); key; key = next_element()) {
    if (std::string_view(key.name()) != "key") throw Failure{"dictionary entry without a key"};
    pugi::xml_node value = next_element();
    if (!value) throw Failure{"dictionary key without a value"};
    std::string name = text_of_node(key);
    // A repeated key fails the whole document; neither the first nor the last value wins.
    if (dict.contains(name)) throw Failure{"dictionary key given twice: " + name};
    dict.set(std::move(name), convert(value, depth + 1));
  }
  return dict;
}

// Recurses through convert_dict and the array branch, adding one to depth per level. The top value
// is at 0, a value at kPlistMaxDepth is still accepted, and the next level throws, which bounds
// the use of the stack.
PlistValue convert(const pugi::xml_node& node, int depth) {
  if (depth > kPlistMaxDepth) throw Failure{"nesting too deep"};
  std::string_view name = node.name();
  if (name == "dict") return convert_dict(node, depth);
  if (name == "array") {
    PlistArray array;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element) array.push_back(convert(child, depth + 1));
    return array;
  }
  // Strings keep their outer white space, while the integer, real and date parsers trim theirs.
  if (name == "string") return text_of_node(node);
  if (name == "integer") return parse_integer(text_of_node(node));
  if (name == "real") return parse_real(text_of_node(node));
  if (name == "true") return true;
  if (name == "false") return false;
  if (name == "date") return parse_date(text_of_node(node));
  if (name == "data") {
    // Kept in a wiped buffer: data may hold a private key.
    Bytes encoded = text_of_node<Bytes>(node);
    auto bytes = base64_decode(text_of(encoded));
    if (!bytes) throw Failure{"bad base64 in data"};
    // The explicit move matters: *bytes is not a plain local variable, so returning it bare would
    // copy the data.
    return std::move(*bytes);
  }
  throw Failure{"unknown element <" + std::string(name) + ">"};
}

}  // namespace

// Needs a plist root holding exactly one element, and converts that element. Failures come back as
// a message beside an empty value.
PlistReadResult read_plist_xml(const std::uint8_t* data, std::size_t size) {
  // Parsed in place in a buffer of ours so that no copy of the text outlives this call unwiped.
  // A string or key of white space alone is its text, not layout: it is kept.
  Bytes buffer(data, data + size);
  // Declared after buffer so that it is destroyed first: its nodes point into that memory.
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer_inplace(
      buffer.data(), buffer.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
  if (!parsed) return {std::nullopt, std::string("XML: ") + parsed.description()};
  pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "plist") return {std::nullopt, "no plist root element"};
  pugi::xml_node top;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (top) return {std::nullopt, "plist root holds more than one value"};
    top = child;
  }
  if (!top) return {std::nullopt, "empty plist"};
  try {
    return {convert(top, 0), {}};
  } catch (const Failure& failure) {
    return {std::nullopt, failure.why};
  }
}

}  // namespace qv

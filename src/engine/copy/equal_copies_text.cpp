/*
 * Writes a list of entries as text and reads such text back. The writer puts a header first, then
 * one line of tab-separated fields per entry, then an end line with the entry count and a hash of
 * everything above it. The reader checks size, header, end line and hash before it parses an
 * entry, and refuses the whole text at the first line that breaks a rule. The append helpers and
 * their reading partners must stay in step, since a number or rel is accepted only in the spelling
 * the writer gives it.
 */
#include "engine/copy/equal_copies_text.h"

#include <openssl/evp.h>

#include <charconv>
#include <cstdint>
#include <string>

namespace qv {
namespace {

constexpr std::string_view kHeader = "quorvale equal copies 1\n";
constexpr std::string_view kEnd = "end\t";
// One rel, four numbers for the source, four for the copy and the two ahead bounds: 1 + 4 + 4 + 2
// = 11.
constexpr size_t kFields = 11;

// Two lowercase digits per byte, high half first, so 0xA7 becomes "a7". The reader compares the
// sums as text, so the letter case matters.
std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// A rel may hold any byte but NUL: the field separator, the line end and the escape are escaped.
void append_rel(std::string& out, std::string_view rel) {
  for (char c : rel) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
}

// Undoes append_rel. A raw NUL, an unknown escape, a backslash with nothing after it and an empty
// rel are each refused.
std::optional<std::string> read_rel(std::string_view field) {
  std::string rel;
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '\0') return std::nullopt;
    if (c != '\\') {
      rel += c;
      continue;
    }
    if (++i == field.size()) return std::nullopt;
    if (field[i] == '\\') rel += '\\';
    else if (field[i] == 't') rel += '\t';
    else if (field[i] == 'n') rel += '\n';
    else return std::nullopt;
  }
  if (rel.empty()) return std::nullopt;
  return rel;
}

// A number only in the form the writer gives it: no sign but a minus, no leading zero.
template <typename Number>
bool read_number(std::string_view field, Number& value) {
  // Writing the value out again catches what from_chars lets through: "007" parses as 7, but "7"
  // is not "007", so the field is refused.
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size() && std::to_string(value) == field;
}

template <typename Number>
void append_number(std::string& out, Number value) {
  out += '\t';
  out += std::to_string(value);
}

void append_shape(std::string& out, const FileShape& shape) {
  append_number(out, shape.size);
  append_number(out, shape.modified);
  append_number(out, shape.changed);
  append_number(out, shape.id);
}

bool read_shape(const std::string_view* fields, FileShape& shape) {
  return read_number(fields[0], shape.size) && read_number(fields[1], shape.modified) &&
         read_number(fields[2], shape.changed) && read_number(fields[3], shape.id);
}

std::optional<EqualCopy> read_line(std::string_view line) {
  std::string_view fields[kFields];
  size_t count = 0;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    // Checked before the store, so a twelfth field is refused instead of being written past the
    // array.
    if (count == kFields) return std::nullopt;
    fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (count != kFields) return std::nullopt;
  auto rel = read_rel(fields[0]);
  EqualCopy entry;
  // Field 0 is the rel, 1 to 4 the source, 5 to 8 the copy, 9 and 10 the ahead bounds: the order
  // equal_copies_text writes them in.
  if (!rel || !read_shape(fields + 1, entry.source) || !read_shape(fields + 5, entry.copy) ||
      !read_number(fields[9], entry.ahead_least) || !read_number(fields[10], entry.ahead_most))
    return std::nullopt;
  entry.rel = std::move(*rel);
  return entry;
}

}  // namespace

// The entries must come sorted by rel without duplicates: the order is not checked here, but
// read_equal_copies_text refuses a text that breaks it.
std::string equal_copies_text(const std::vector<EqualCopy>& entries) {
  std::string text(kHeader);
  size_t written = 0;
  for (const EqualCopy& entry : entries) {
    if (written == kMostEqualCopies) break;
    append_rel(text, entry.rel);
    append_shape(text, entry.source);
    append_shape(text, entry.copy);
    append_number(text, entry.ahead_least);
    append_number(text, entry.ahead_most);
    text += '\n';
    ++written;
  }
  const std::string sum = sha256_hex(text);
  text.append(kEnd).append(std::to_string(written)).append("\t").append(sum).append("\n");
  return text;
}

std::optional<std::vector<EqualCopy>> read_equal_copies_text(std::string_view text) {
  if (text.size() > kMostEqualCopiesBytes || !text.starts_with(kHeader) || !text.ends_with('\n')) return std::nullopt;
  // The last line is the end line: everything before it is what its sum covers.
  const size_t last = text.rfind('\n', text.size() - 2);
  // With no entries, the newline found is the header's own and last + 1 equals the header's size,
  // which is still accepted.
  if (last == std::string_view::npos || last + 1 < kHeader.size()) return std::nullopt;
  const std::string_view body = text.substr(0, last + 1);
  const std::string_view end = text.substr(last + 1, text.size() - last - 2);
  if (!end.starts_with(kEnd)) return std::nullopt;
  const size_t tab = end.find('\t', kEnd.size());
  size_t count = 0;
  if (tab == std::string_view::npos || !read_number(end.substr(kEnd.size(), tab - kEnd.size()), count) ||
      count > kMostEqualCopies || end.substr(tab + 1) != sha256_hex(body))
    return std::nullopt;
  std::vector<EqualCopy> entries;
  for (size_t start = kHeader.size(); start < body.size();) {
    // Always finds a newline, because body was cut just after one.
    const size_t line_end = body.find('\n', start);
    auto entry = read_line(body.substr(start, line_end - start));
    // One entry per copy, in the order of their rels, as the program writes them.
    if (!entry || entries.size() == count || (!entries.empty() && !(entries.back().rel < entry->rel)))
      return std::nullopt;
    entries.push_back(std::move(*entry));
    start = line_end + 1;
  }
  // The loop stops a surplus entry; this catches too few.
  if (entries.size() != count) return std::nullopt;
  return entries;
}

}  // namespace qv

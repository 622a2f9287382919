/*
 * Walks a tar archive in steps of 512 bytes: a header is checked and decoded, the number of bytes
 * it declares is taken as the file's content, and the position moves to the next block boundary.
 * The first entry that breaks a rule ends the whole read with a sentence, so no partial list comes
 * back. Names and contents are copied into the result, which therefore does not depend on the
 * archive's memory.
 */
#include "updates/update_archive.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace qv {

namespace {

constexpr size_t block = 512;

std::string_view field(std::string_view header, size_t offset, size_t length) {
  std::string_view f = header.substr(offset, length);
  return f.substr(0, std::min(f.find('\0'), f.size()));
}

// An octal number field; nothing when it holds anything else.
std::optional<uint64_t> octal(std::string_view f) {
  while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
  while (!f.empty() && (f.back() == ' ' || f.back() == '\0')) f.remove_suffix(1);
  // 21 octal digits hold 63 bits, so the sum below cannot overflow.
  if (f.empty() || f.size() > 21) return std::nullopt;
  uint64_t value = 0;
  for (char c : f) {
    if (c < '0' || c > '7') return std::nullopt;
    value = value * 8 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

bool checksum_matches(std::string_view header) {
  const auto stored = octal(header.substr(148, 8));
  if (!stored) return false;
  // The checksum field's own eight bytes count as spaces, because the stored sum cannot include
  // itself.
  uint64_t sum = 0;
  for (size_t i = 0; i < block; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  return sum == *stored;
}

bool all_zero(std::string_view header) {
  return std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; });
}

std::string plain_name(std::string_view header) {
  std::string name(field(header, 0, 100));
  // A prefix "docs" and a name "a.txt" become "docs/a.txt", which the reader then refuses for its
  // slash.
  if (const auto prefix = field(header, 345, 155); !prefix.empty()) name = std::string(prefix) + "/" + name;
  if (name.starts_with("./")) name.erase(0, 2);
  while (name.ends_with("/")) name.pop_back();
  return name;
}

}  // namespace

std::variant<std::vector<ArchiveFile>, std::string> read_update_archive(std::string_view archive) {
  std::vector<ArchiveFile> files;
  std::set<std::string> seen;
  size_t at = 0;
  while (at + block <= archive.size()) {
    const std::string_view header = archive.substr(at, block);
    if (all_zero(header)) return files;
    if (!header.substr(257, 5).starts_with("ustar") || !checksum_matches(header))
      return std::string("The update archive is not a tar file.");
    const auto size = octal(header.substr(124, 12));
    const auto mode = octal(header.substr(100, 8));
    // The loop condition guarantees a full header here, so the subtraction cannot wrap around.
    if (!size || !mode || *size > archive.size() - at - block)
      return std::string("The update archive is cut short.");
    const char type = header[156];
    const std::string name = plain_name(header);
    at += block;
    const std::string_view body = archive.substr(at, *size);
    // Content is padded to full blocks: 700 bytes advance the position by 1211 / 512 * 512 = 1024.
    at += (*size + block - 1) / block * block;

    if (type == '5' && (name.empty() || name == ".")) continue;  // the archive's own top folder entry
    if (type != '0' && type != '\0')
      return "The update archive holds something other than plain files (" + name + ").";
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      return "The update archive holds a file outside its top level (" + name + ").";
    if (!seen.insert(name).second) return "The update archive holds " + name + " twice.";
    files.push_back({name, static_cast<unsigned>(*mode & 0777), std::string(body)});
  }
  // An archive without a closing zero block is accepted only if it ends exactly on a block
  // boundary after at least one file.
  if (at == archive.size() && !files.empty()) return files;
  return std::string("The update archive is cut short.");
}

}  // namespace qv

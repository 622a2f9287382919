// Lines of the system's mount tables: the output of the mount program that a mounted share is
// looked for in, and the octal escapes of the kernel's mount list.
#include <string>

#include "fuzz_check.h"
#include "mac/mount_facts.h"
#include "mac/share_mounts.h"

namespace {

// The kernel's escaping of a mount field: space, tab, line feed and backslash as octal.
std::string escape_mount_field(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      const auto byte = static_cast<unsigned char>(c);
      out += '\\';
      out += static_cast<char>('0' + byte / 64);
      out += static_cast<char>('0' + byte / 8 % 8);
      out += static_cast<char>('0' + byte % 8);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const std::string_view input = fuzz::as_text(data, size);
  QV_FUZZ_CHECK(unescape_mount_field(input).size() <= input.size(), "unescaping never adds bytes");
  QV_FUZZ_CHECK(unescape_mount_field(escape_mount_field(input)) == input, "an escaped field reads as itself");

  // First line: server TAB share; the rest: the mount table.
  const auto [wanted, table] = fuzz::split_once(input, '\n');
  const auto [server, share] = fuzz::split_once(wanted, '\t');
  if (const auto path = match_share_mount(table, server, share)) {
    QV_FUZZ_CHECK(path->find('\n') == std::string::npos && table.find(*path) != std::string_view::npos,
                  "a mount path is taken from one line of the table");
  }
  return 0;
}

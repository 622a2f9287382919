#pragma once
// The address of a network share as the user types it: "\\NAS\Backups", "smb://NAS/Backups/Photos",
// "user@NAS/Backups".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct ShareAddress {
  std::string server;                // after a "user@" prefix, as typed but for blanks around it
  std::string share;                 // the shared folder
  std::vector<std::string> folders;  // folders inside the share, in order
};

// Nothing when the text does not name a server and a share (fewer than two parts, a "." or ".."
// part, an empty server after "user@", a server holding a control character, or a local
// "/Volumes/..." path).
std::optional<ShareAddress> parse_share_address(std::string_view typed);

// Every space as "%20", as the system writes a share's name in addresses and in its mount table.
std::string escape_spaces_for_url(std::string_view text);

// "smb://{server}/{share}", the share's address in messages.
std::string share_address_text(const ShareAddress& address);

}  // namespace qv

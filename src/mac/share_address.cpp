#include "mac/share_address.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "common/text.h"

namespace qv {

namespace {

std::string strip_quotes_and_space(std::string_view typed) {
  std::string text = trim_unicode(typed);
  size_t begin = text.find_first_not_of('"');
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of('"');
  return trim_unicode(std::string_view(text).substr(begin, end - begin + 1));
}

std::string_view drop_scheme(std::string_view text) {
  for (std::string_view scheme : {"smb://", "cifs://", "file://"}) {
    if (ascii_istarts_with(text, scheme)) text.remove_prefix(scheme.size());
  }
  return text;
}

std::vector<std::string> address_pieces(std::string_view text) {
  std::string slashed(text);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= slashed.size()) {
    size_t end = slashed.find('/', start);
    if (end == std::string::npos) end = slashed.size();
    std::string piece = trim_unicode(std::string_view(slashed).substr(start, end - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    start = end + 1;
  }
  return pieces;
}

// A server's name never holds a control character; one would reach the mount script and the Keychain.
bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

std::optional<ShareAddress> parse_share_address(std::string_view typed) {
  std::string cleaned = strip_quotes_and_space(typed);
  // A NUL would cut a name short where it becomes a program's argument or a path.
  if (cleaned.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> pieces = address_pieces(drop_scheme(cleaned));
  if (pieces.size() < 2 || pieces[0].starts_with("Volumes")) return std::nullopt;
  // "." and ".." name no server, share or folder, and would lead the mount path elsewhere.
  auto relative = [](const std::string& piece) { return piece == "." || piece == ".."; };
  if (std::any_of(pieces.begin(), pieces.end(), relative)) return std::nullopt;

  ShareAddress address;
  size_t at = pieces[0].rfind('@');
  // "ann@ nas": the blank after the user name is not part of the server's name.
  address.server = trim_unicode(at == std::string::npos ? pieces[0] : pieces[0].substr(at + 1));
  if (address.server.empty() || relative(address.server) || has_control_character(address.server))
    return std::nullopt;
  address.share = pieces[1];
  address.folders.assign(pieces.begin() + 2, pieces.end());
  return address;
}

std::string escape_spaces_for_url(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == ' ') escaped += "%20";
    else escaped.push_back(c);
  }
  return escaped;
}

std::string share_address_text(const ShareAddress& address) {
  return "smb://" + address.server + "/" + address.share;
}

}  // namespace qv

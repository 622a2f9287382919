#pragma once
// Quoting text as a double-quoted string literal for AppleScript and for the Keychain program's
// command lines, so that what the user typed can never end the literal early.
#include <string>
#include <string_view>

namespace qv {

// Every "\" becomes "\\", every double quote becomes \" and the result stands between double quotes.
std::string applescript_quote(std::string_view text);
// The same rule, for the lines read by "/usr/bin/security -i".
std::string shell_quote(std::string_view text);

}  // namespace qv

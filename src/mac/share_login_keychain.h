#pragma once
// Remembering the login of a network share in the user's Keychain (an internet password for
// protocol "smb "), so that the share can be mounted again later without asking.
#include <chrono>
#include <optional>
#include <string>

namespace qv {

inline constexpr std::chrono::seconds kKeychainTimeLimit{30};

// The command line for "/usr/bin/security -i", ending in a line feed; nothing when a value holds
// what that line cannot carry: a line break (it would end the command early and start another)
// or a NUL.
std::optional<std::string> keychain_add_command(const std::string& user, const std::string& server,
                                                const std::string& password);

// Writes the login through the Keychain program's standard input. Best effort: the outcome is
// not reported, since the share works for now either way.
void remember_share_login(const std::string& user, const std::string& server, const std::string& password);

}  // namespace qv

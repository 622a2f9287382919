#pragma once
// First start from outside the Applications folder: copy the application bundle there (asking for
// administrator rights when a plain copy fails), clear the quarantine mark, open the copy and let
// this process end. Every failure means: start from where the program is.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

enum class InstallOutcome { hand_over, go_on };

inline constexpr const char* kTargetBundleName = "Quorvale Backup.app";
inline constexpr const char* kAdministratorPrompt = "Quorvale Backup needs to put itself in your Applications folder.";

struct InstallPlaces {
  std::optional<std::filesystem::path> executable;  // the running program; nothing when unknown
  std::filesystem::path applications;               // "/Applications" (or its stand-in)
};

// The running program and the Applications folder of this machine.
InstallPlaces current_install_places();

InstallOutcome self_install(const InstallPlaces& places);

// The first path from the executable upwards whose last component has the extension "app".
std::optional<std::filesystem::path> running_bundle(const std::filesystem::path& executable);

// The path quoted for a POSIX shell line: in single quotes, each ' written as '\''.
std::string quote_for_shell(std::string_view path);

// The AppleScript that copies the bundle with administrator rights and gives it to the user.
std::string administrator_script(const std::filesystem::path& bundle, const std::filesystem::path& target,
                                 const std::string& user);

// The login name of the real user id (empty when the user database does not know it).
std::string real_user_name();

}  // namespace qv

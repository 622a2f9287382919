/*
 * Works out where the program's folders, socket and helper lie, reading the environment afresh on
 * each call and keeping no state. Several places take a QV_* variable first and a fixed or
 * home-based path otherwise. The home folder comes from HOME, then from the password entry. No
 * path is checked for existence before it is returned.
 */
#include "common/platform_roots.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace qv {

namespace {

// An environment variable that is set and not empty.
std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> password_entry_home() {
  // sysconf gives -1 when the system names no size; 4096 bytes are then the first try.
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 4096);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit: the buffer doubles, 4096 to 8192 and so on, until it
    // holds at least 1 MiB; a further ERANGE ends as no home.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // A user without an entry gives rc 0 with a null found, so both are checked.
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
    // pw_dir points into the buffer, so the path must copy it before the buffer goes.
    return std::filesystem::path(found->pw_dir);
  }
}

std::filesystem::path root_or(const char* variable, const char* fallback) {
  if (auto value = env_value(variable)) return *value;
  return fallback;
}

}  // namespace

std::optional<std::filesystem::path> home_folder() {
  if (auto home = env_value("HOME")) return std::filesystem::path(*home);
  return password_entry_home();
}

std::filesystem::path home_folder_or_shared() { return home_folder().value_or("/Users/Shared"); }

std::filesystem::path application_support_folder() {
  if (auto home = home_folder()) return *home / "Library" / "Application Support";
  return ".";
}

std::filesystem::path app_data_folder() {
  if (auto value = env_value("QV_APP_DATA_DIR")) return *value;
  return application_support_folder() / "Quorvale Backup";
}

std::filesystem::path desktop_folder() { return home_folder_or_shared() / "Desktop"; }

std::filesystem::path icloud_drive_folder() {
  return home_folder_or_shared() / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
}

std::filesystem::path volumes_root() { return root_or("QV_VOLUMES_DIR", "/Volumes"); }

std::vector<std::filesystem::path> system_volume_folders() {
  if (auto value = env_value("QV_SYSTEM_VOLUME_DIR")) return {*value};
  // Since macOS 10.15 "/Volumes" and the users' folders lie on the data volume, not on "/".
  return {"/", "/System/Volumes/Data"};
}

std::filesystem::path applications_root() { return root_or("QV_APPLICATIONS_DIR", "/Applications"); }

std::filesystem::path usbmuxd_socket_path() { return root_or("QV_USBMUXD_SOCKET", "/var/run/usbmuxd"); }

std::filesystem::path helper_program_path() {
  if (auto value = helper_path_override()) return *value;
  return own_program_path().parent_path() / "qv-phone";
}

std::optional<std::filesystem::path> helper_path_override() {
  if (auto value = env_value("QV_HELPER_PATH")) return std::filesystem::path(*value);
  return std::nullopt;
}

std::filesystem::path own_program_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return path;
}

std::filesystem::path system_program(std::string_view absolute_path) {
  const std::filesystem::path program(absolute_path);
  auto root = env_value("QV_SYSTEM_ROOT");
  if (!root) return program;
  // Joining an absolute path with "/" would discard the root, so its leading "/" is dropped first:
  // root "/tmp/r" and "/usr/bin/x" give "/tmp/r/usr/bin/x".
  return std::filesystem::path(*root) / program.relative_path();
}

}  // namespace qv

#include "commands/desktop_commands.h"

#include <cctype>
#include <filesystem>

#include "app/system_programs.h"
#include "common/text.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr const char* product_name = "Quorvale Backup";

// Folders the opener launches, installs or opens as a package instead of showing them.
constexpr std::string_view kBundleExtensions[] = {".app",    ".prefpane", ".pkg",         ".mpkg",   ".saver",
                                                  ".appex",  ".bundle",   ".plugin",      ".kext",   ".workflow",
                                                  ".action", ".service",  ".qlgenerator", ".widget", ".mdimporter"};

// A bundle is known by its extension or by the Info.plist inside it, which is what makes the
// opener treat it as one.
bool is_bundle(const fs::path& folder) {
  const std::string extension = lower_unicode(folder.extension().string());
  for (std::string_view bundle : kBundleExtensions)
    if (extension == bundle) return true;
  std::error_code error;
  return fs::exists(folder / "Contents" / "Info.plist", error);
}

std::string percent_encoded(const std::string& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '@') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string support_mail_link() {
  return "mailto:" + std::string(QV_SUPPORT_ADDRESS) + "?subject=" + percent_encoded(product_name);
}

std::optional<std::string> email_quorvale() {
  if (!open_with_system(support_mail_link())) return std::nullopt;
  return "Could not open your email program. Email Quorvale at " + std::string(QV_SUPPORT_ADDRESS) + ".";
}

std::string open_store_refusal() {
  return "A Mac has Apple's phone software built in, so there is nothing to install.";
}

std::optional<std::string> open_folder(const std::string& path) {
  const std::string not_there = "This folder is not there yet: " + path;
  // The system reads a path only up to a NUL byte, so such a text would open another folder.
  if (path.find('\0') != std::string::npos) return not_there;
  const fs::path given(path);
  if (!given.is_absolute()) return not_there;
  std::error_code error;
  const fs::path real = fs::canonical(given, error);
  if (error || !fs::is_directory(real, error) || is_bundle(real) || is_bundle(given)) return not_there;
  return open_with_system(real.string());
}

}  // namespace qv

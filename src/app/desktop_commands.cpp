#include "app/desktop_commands.h"

#include <cctype>
#include <filesystem>

#include "app/system_programs.h"
#include "common/text.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr const char* product_name = "Quorvale Backup";

// The opener starts an application bundle instead of showing it.
bool is_application_bundle(const fs::path& folder) {
  return lower_unicode(folder.extension().string()) == ".app";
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
  const fs::path given(path);
  if (!given.is_absolute()) return not_there;
  std::error_code error;
  const fs::path real = fs::canonical(given, error);
  if (error || !fs::is_directory(real, error) || is_application_bundle(real) || is_application_bundle(given))
    return not_there;
  return open_with_system(real.string());
}

}  // namespace qv

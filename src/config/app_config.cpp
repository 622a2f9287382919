/*
 * Assembles the start-up description from header defaults, build-time macros and embedded files.
 * application_context checks the start page first and the icon after it, and either failure
 * throws, so a caller gets a whole description or none. The page files and icon pixels are only
 * viewed, not copied, so their storage must outlive the result.
 */
#include "config/app_config.h"

#include <stdexcept>

namespace qv {
namespace {

constexpr size_t kWindowIconBytes = 32 * 32 * 4;
constexpr const char* kWindowIconName = "32x32.rgba";

std::span<const unsigned char> checked_window_icon() {
  const EmbeddedFile* icon = window_icon_pixels().find(kWindowIconName);
  // The size must be exactly 32 * 32 * 4 = 4096 bytes, as raw pixels carry no dimensions of their
  // own.
  if (!icon || icon->stored.size() != kWindowIconBytes)
    throw std::runtime_error("the built-in window icon is missing or not 32 x 32 RGBA pixels");
  return {reinterpret_cast<const unsigned char*>(icon->stored.data()), icon->stored.size()};
}

nlohmann::ordered_json updater_settings() {
  return {{"updater",
           {{"endpoints", nlohmann::ordered_json::array({update_manifest_address()})},
            {"pubkey", QV_UPDATER_PUBKEY},
            {"windows", {{"installMode", "passive"}}}}}};
}

}  // namespace

std::string content_security_policy() {
  // Without the bridge's origin in connect-src, the page could not reach it over HTTP.
  return std::string("default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                     "connect-src ipc: ") +
         kIpcOrigin;
}

std::string update_manifest_address() { return std::string(QV_SITE_ADDRESS) + kUpdateManifestPath; }

AppDescription application_context(EmbeddedFiles page_files) {
  AppDescription d;
  d.identifier = QV_APP_IDENTIFIER;
  d.content_security_policy = content_security_policy();
  if (!page_files.find(d.window.page))
    throw std::runtime_error("the page's files do not hold the start page " + d.window.page);
  d.page_files = page_files;
  d.window_icon_rgba = checked_window_icon();
  d.plugins = updater_settings();
  d.acl = build_shell_acl();
  return d;
}

}  // namespace qv

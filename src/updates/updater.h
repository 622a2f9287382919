#pragma once
// The updater component: asks the maker's site for a newer version, downloads it, checks its
// signature against the public key of the build, puts it in place of the running program and restarts.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "updates/https_get.h"
#include "updates/update_manifest.h"

namespace qv {

struct UpdaterConfig {
  std::string manifest_url;              // site address + "/backup/mac/latest.json"
  std::string public_key;                // Base64 of the minisign public-key file (152 characters)
  std::string current_version;           // only a strictly newer version is offered
  std::filesystem::path program_path;    // the running program; the update replaces it and its neighbours
  std::chrono::milliseconds manifest_time_limit{std::chrono::seconds(60)};
  std::chrono::milliseconds download_time_limit{std::chrono::minutes(30)};
  size_t max_manifest_bytes = 1 << 20;
  size_t max_archive_bytes = size_t{512} << 20;
  bool allow_loopback_http = false;      // tests only: plain http to loopback
};

// The configuration of this build: QV_SITE_ADDRESS, QV_UPDATER_PUBKEY, QV_VERSION, the running program.
UpdaterConfig updater_config_of_build();

struct UpdaterError {
  std::string text;
};

// Why a build without a valid public key never asks for updates.
inline constexpr const char* cannot_install_updates_text =
    "This copy of Quorvale Backup cannot install updates: it was built without the key that checks them.";

struct NoUpdate {};

class Updater {
 public:
  explicit Updater(UpdaterConfig config);

  // False when the build holds no valid public key: then nothing is asked or downloaded at all.
  bool can_install_updates() const { return public_key_file_.has_value(); }

  std::variant<NoUpdate, UpdateOffer, UpdaterError> check() const;
  // The whole archive.
  std::variant<std::string, UpdaterError> download(const UpdateOffer& offer) const;
  // Verifies the archive against the public key first, and that its signed comment names the
  // offer's version and archive name; nothing is touched when either does not hold.
  std::optional<UpdaterError> install(const UpdateOffer& offer, const std::string& archive) const;
  // Puts back the old files of an install that was cut short (the power went) beside the program.
  std::optional<UpdaterError> undo_interrupted_install() const;
  // Ends this process and starts the new program. Nothing means the restart is under way (the hook
  // took it over, and the process ends soon); an error means it could not be done.
  std::optional<UpdaterError> restart() const;

  // The shell sets how to restart (close the window, then start the program again); without a
  // hook the program executes itself again in place.
  void set_restart_hook(std::function<void()> hook);

  const UpdaterConfig& config() const { return config_; }

 private:
  HttpsRequest request_for(const std::string& url, std::chrono::milliseconds time_limit, size_t max_body) const;

  UpdaterConfig config_;
  std::optional<std::string> public_key_file_;  // decoded from config_.public_key when it is a valid key
  mutable std::mutex hook_mutex_;
  std::function<void()> restart_hook_;
};

}  // namespace qv

/*
 * Carries out the steps of an update: check compares the manifest's version with the running one,
 * download fetches the archive into memory, install verifies it and swaps the files in, and
 * restart starts the program anew. The caller carries the offer and the archive from step to step.
 * The object keeps only its configuration, the decoded key and the restart hook; of these only the
 * hook changes after construction, under its mutex.
 */
#include "updates/updater.h"

#include <unistd.h>

#include <cerrno>

#include "common/json_record.h"
#include "common/platform_roots.h"
#include "common/text.h"
#include "updates/minisign_verify.h"
#include "updates/program_swap.h"
#include "updates/signed_offer.h"
#include "updates/update_archive.h"
#include "updates/version_order.h"

namespace qv {

namespace {

// Keeps a double slash out of the joined address: "site//" becomes "site".
std::string without_trailing_slashes(std::string site) {
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

}  // namespace

UpdaterConfig updater_config_of_build() {
  UpdaterConfig config;
  config.manifest_url = without_trailing_slashes(QV_SITE_ADDRESS) + "/backup/mac/latest.json";
  config.public_key = QV_UPDATER_PUBKEY;
  config.current_version = QV_VERSION;
  config.program_path = own_program_path();
  return config;
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {
  auto key_file = decode_base64(config_.public_key);
  // A key that does not decode or is no minisign key leaves public_key_file_ empty without
  // throwing; check and install then answer with an error.
  if (key_file && is_minisign_public_key(*key_file)) public_key_file_ = std::move(key_file);
}

HttpsRequest Updater::request_for(const std::string& url, std::chrono::milliseconds time_limit,
                                  size_t max_body) const {
  HttpsRequest request;
  request.url = url;
  request.time_limit = time_limit;
  request.max_body = max_body;
  request.allow_loopback_http = config_.allow_loopback_http;
  return request;
}

std::variant<NoUpdate, UpdateOffer, UpdaterError> Updater::check() const {
  if (!can_install_updates()) return UpdaterError{cannot_install_updates_text};
  const auto fetched = https_get(request_for(config_.manifest_url, config_.manifest_time_limit,
                                             config_.max_manifest_bytes));
  if (const auto* failure = std::get_if<HttpsFailure>(&fetched)) return UpdaterError{failure->text};
  const auto& answer = std::get<HttpsAnswer>(fetched);
  if (answer.status < 200 || answer.status > 299)
    return UpdaterError{"Update manifest request failed with status: " + answer.status_text};

  auto parsed = parse_update_manifest(answer.body);
  if (const auto* problem = std::get_if<std::string>(&parsed)) return UpdaterError{*problem};
  auto& offer = std::get<UpdateOffer>(parsed);
  const auto offered = parse_semantic_version(offer.version);
  const auto current = parse_semantic_version(config_.current_version);
  if (!current) return UpdaterError{"This program's version " + config_.current_version + " is not valid."};
  // With 1.2.0 running, an offered 1.2.0 or 1.2.0-beta.1 is no update.
  if (compare_versions(*offered, *current) <= 0) return NoUpdate{};
  return std::move(offer);
}

// Hands on the bytes unverified; install checks them.
std::variant<std::string, UpdaterError> Updater::download(const UpdateOffer& offer) const {
  auto fetched = https_get(request_for(offer.url, config_.download_time_limit, config_.max_archive_bytes));
  if (const auto* failure = std::get_if<HttpsFailure>(&fetched)) return UpdaterError{failure->text};
  auto& answer = std::get<HttpsAnswer>(fetched);
  if (answer.status < 200 || answer.status > 299)
    return UpdaterError{"Download request failed with status: " + answer.status_text};
  // answer is a reference into fetched, so a plain return would copy the body, up to 512 MiB under
  // the default limit.
  return std::move(answer.body);
}

std::optional<UpdaterError> Updater::install(const UpdateOffer& offer, const std::string& archive) const {
  // Also guards the dereferences of public_key_file_ below.
  if (!can_install_updates()) return UpdaterError{cannot_install_updates_text};
  if (auto problem = verify_minisign(archive, offer.signature, *public_key_file_)) return UpdaterError{*problem};
  // The archive's signature does not cover the manifest's version: without this step, a genuine
  // archive of 1.2.0 offered as 1.3.0 would go in.
  if (auto problem = check_signed_offer(offer, *public_key_file_)) return UpdaterError{*problem};

  // The archive is parsed only after both checks, so bytes that fail them never reach its reader.
  auto files = read_update_archive(archive);
  if (const auto* problem = std::get_if<std::string>(&files)) return UpdaterError{*problem};
  if (auto problem = swap_in_update(std::get<std::vector<ArchiveFile>>(files), config_.program_path))
    return UpdaterError{*problem};
  return std::nullopt;
}

// Needs no public key, so a build that cannot install still tries the undo.
std::optional<UpdaterError> Updater::undo_interrupted_install() const {
  if (auto problem = undo_interrupted_update(config_.program_path)) return UpdaterError{*problem};
  return std::nullopt;
}

void Updater::set_restart_hook(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex_);
  restart_hook_ = std::move(hook);
}

std::optional<UpdaterError> Updater::restart() const {
  std::function<void()> hook;
  {
    // The hook is copied out and runs without the lock; one that called set_restart_hook would
    // otherwise lock the same mutex twice.
    std::lock_guard lock(hook_mutex_);
    hook = restart_hook_;
  }
  if (hook) {
    hook();
    return std::nullopt;
  }
  const std::string program = config_.program_path.string();
  // The new program gets its path as its only argument. execv keeps the process id and the
  // environment.
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  ::execv(program.c_str(), argv);
  return UpdaterError{os_error_text(errno)};  // execv returns only when it failed
}

}  // namespace qv

/*
 * Serves a manifest, an archive and terms from the loopback server, and builds an environment
 * whose updater reads that manifest and is given the signer's public key. Publishing only changes
 * what the server answers; the program file in the test's folder starts as "old program". Clock,
 * sleeper and restart hook all lead back into the site, so a test can steer and count them.
 */
#include "fakes/updates/update_site.h"

#include "fakes/updates/tar_writer.h"

namespace qv::test {

UpdateSite::UpdateSite() : folder_("qv-update") {
  write_test_file(program_path(), "old program");
  write_test_file(folder_ / "qv-phone", "old helper");
}

void UpdateSite::publish(const std::string& version, const std::string& archive, const std::string& signature_file) {
  // The signature file travels base64-encoded in the manifest, while offer() hands it over as it
  // is.
  const nlohmann::ordered_json manifest{{"version", version},
                                        {"url", server_.url("/update.tar")},
                                        {"signature", encode_base64(signature_file)},
                                        {"notes", "Fixes."}};
  server_.serve("/backup/mac/latest.json", answer_with(manifest.dump()));
  server_.serve("/update.tar", answer_with(archive));
}

std::string UpdateSite::archive_of(const std::string& program) {
  return make_tar({{"quorvale-backup", program}, {"qv-phone", "new helper"}});
}

std::string UpdateSite::sign_for(const std::string& version, const std::string& archive,
                                 const std::string& archive_name) const {
  // The comment signed along with the archive names its file and version in tab-separated fields,
  // so a test can sign for a name or version other than the one it publishes.
  return signer_.sign(archive, true, "timestamp:1765872000\tfile:" + archive_name + "\tversion:" + version);
}

UpdateOffer UpdateSite::offer(const std::string& version, const std::string& signature_file) const {
  return {version, server_.url("/update.tar"), signature_file, ""};
}

void UpdateSite::publish_signed(const std::string& version, const std::string& program) {
  const std::string archive = archive_of(program);
  publish(version, archive, sign_for(version, archive));
}

void UpdateSite::publish_terms(std::string body) { server_.serve("/backup/terms.json", answer_with(std::move(body))); }

// The hooks capture this site, so it must outlive the environment and whatever runs with it.
UpdateEnvironment UpdateSite::environment() {
  UpdaterConfig config;
  config.manifest_url = server_.url("/backup/mac/latest.json");
  config.public_key = signer_.public_key_setting();
  config.current_version = "0.1.2";
  config.program_path = program_path();
  config.allow_loopback_http = true;

  UpdateEnvironment env;
  env.updater = std::make_shared<Updater>(config);
  env.updater->set_restart_hook([this] { ++restarts_; });
  env.site_address = server_.url("/");
  env.allow_loopback_http = true;
  // Read afresh on each call, so a test moves the clock by storing to now.
  env.now_secs = [this] { return now.load(); };
  env.sleep = [this](std::chrono::seconds duration) {
    {
      // The lock ends before on_sleep runs: the hook may call sleeps(), which takes the same mutex
      // and would otherwise deadlock.
      std::lock_guard lock(mutex_);
      sleeps_.push_back(duration);
    }
    if (on_sleep) on_sleep(duration);
  };
  return env;
}

std::vector<std::chrono::seconds> UpdateSite::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

}  // namespace qv::test

#pragma once
// The maker's site for update tests: a loopback server, a key pair of the test, a folder that
// holds "the running program", and an update environment with an injected clock and sleeper.
//
//   qv::test::UpdateSite site;
//   site.publish_signed("0.1.3", "new program");         // manifest + signed archive
//   qv::UpdateChecker checker(site.environment());
//   checker.check_for_update(job);
//   site.program_bytes();  site.restarts();  site.sleeps();
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/common/temp_folder.h"
#include "fakes/updates/loopback_http_server.h"
#include "fakes/updates/minisign_signer.h"
#include "updates/update_checker.h"

namespace qv::test {

inline constexpr int64_t update_test_now = 1'765'872'000;

class UpdateSite {
 public:
  UpdateSite();

  LoopbackHttpServer& server() { return server_; }
  const MinisignSigner& signer() const { return signer_; }

  // The manifest at "/backup/mac/latest.json" offering the archive at "/update.tar" with the signature file.
  void publish(const std::string& version, const std::string& archive, const std::string& signature_file);
  // An archive holding a new program (and a new helper beside it), signed with the test's key for that version.
  void publish_signed(const std::string& version, const std::string& program = "new program");
  // The archive publish_signed makes, and its signature for a version (and archive name).
  static std::string archive_of(const std::string& program = "new program");
  std::string sign_for(const std::string& version, const std::string& archive,
                       const std::string& archive_name = "update.tar") const;
  // The offer publish makes, for tests that install without a check.
  UpdateOffer offer(const std::string& version, const std::string& signature_file) const;
  // The published terms at "/backup/terms.json".
  void publish_terms(std::string body);

  std::filesystem::path program_path() const { return folder_ / "quorvale-backup"; }
  std::string program_bytes() const { return read_test_file(program_path()); }

  // Loopback http allowed, the test's key, version "0.1.2", a fixed clock, a sleeper that records
  // and then runs on_sleep (set it before the check starts), a restart hook that counts.
  UpdateEnvironment environment();
  std::function<void(std::chrono::seconds)> on_sleep;
  std::atomic<int64_t> now{update_test_now};

  std::vector<std::chrono::seconds> sleeps() const;
  int restarts() const { return restarts_.load(); }

 private:
  TempFolder folder_;
  LoopbackHttpServer server_;
  MinisignSigner signer_;
  mutable std::mutex mutex_;
  std::vector<std::chrono::seconds> sleeps_;
  std::atomic<int> restarts_{0};
};

}  // namespace qv::test

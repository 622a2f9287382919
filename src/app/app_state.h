#pragma once
// The one job record and the one progress record, shared by the page's commands, the job threads,
// the scheduler and the update checker. Each sits behind its own lock; never hold both at once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

struct Job {
  bool running = false;
  std::string kind;    // "backup", "restore", "phone" or empty
  std::string phase;
  std::string phone_key;  // the phone a phone job copies, by its key (names can repeat); empty otherwise
  int64_t started = 0;
  uint64_t est_bytes = 0;
  uint64_t est_files = 0;
  std::optional<std::string> error;
  std::optional<nlohmann::ordered_json> result;
  // The backup folder the job copies into, once it knows it (not for a restore): its outcome is
  // news only while that folder is the one in use.
  std::string folder;
};

struct Progress {
  std::string title;
  uint64_t done = 0;
  uint64_t total = 0;
  bool bytes = false;
  std::vector<std::string> errors;
  bool paused = false;
  std::string current;
  int64_t moved_at = 0;  // Unix milliseconds
};

// A record behind its own lock, shared by reference count.
template <typename T>
struct Locked {
  std::mutex mutex;
  T value;
};
using SharedJob = std::shared_ptr<Locked<Job>>;
using SharedProgress = std::shared_ptr<Locked<Progress>>;

struct AppState {
  SharedJob job;
  SharedProgress progress;
};

SharedProgress new_progress();
SharedJob new_job();
AppState new_app_state();

nlohmann::ordered_json job_json(const Job& job);
nlohmann::ordered_json progress_json(const Progress& progress, size_t max_errors = SIZE_MAX);

}  // namespace qv

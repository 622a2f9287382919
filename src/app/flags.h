#pragma once
// Process-wide state that one part sets and many test or clear: the update-installing flag,
// and the slots of the last backup index and the last PC report. Clearing a slot never waits for a build.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace qv {

class BackupIndex;
struct Report;

// Set while an update installs. Test it while holding the job lock, so no job starts between
// the installer's last look at the job record and the installation.
inline std::atomic<bool> update_installing{false};

// The last built backup index; the cache lock is held only to read, replace or empty the slot.
std::shared_ptr<const BackupIndex> cached_backup_index();
void store_backup_index(std::shared_ptr<const BackupIndex> index);
void forget_backup_index();
// Held for the whole of every lookup-or-build of the index (take it before the cache lock, never inside it).
std::mutex& backup_index_build_lock();

struct CachedReport {
  std::shared_ptr<const Report> report;
  std::chrono::steady_clock::time_point stored_at;
};
std::optional<CachedReport> cached_report();
void store_report(std::shared_ptr<const Report> report, std::chrono::steady_clock::time_point stored_at);
void forget_report();

}  // namespace qv

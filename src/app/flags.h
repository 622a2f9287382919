#pragma once
// Process-wide state that one part sets and many test or clear: the update-installing flag,
// and the slots of the last backup index and the last PC report. Clearing a slot never waits for a build.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qv {

class BackupIndex;
struct Report;

// Set while an update installs. Test it while holding the job lock, so no job starts between
// the installer's last look at the job record and the installation.
inline std::atomic<bool> update_installing{false};

// Set only under test control: the next job to start is paused from its first step, so a test can
// act while it runs however quickly it would end.
inline std::atomic<bool> next_job_starts_paused{false};

// The last built backup index; the cache lock is held only to read, replace or empty the slot.
// Every drop starts a new generation of the backup: an index is stored with the generation its
// lookup began in, and a lookup reuses only an index of its own generation or a later one.
std::shared_ptr<const BackupIndex> cached_backup_index(uint64_t since_generation = 0);
uint64_t backup_index_generation();
// Kept out when the slot already holds an index of a later generation.
void store_backup_index(std::shared_ptr<const BackupIndex> index, uint64_t generation);
void forget_backup_index();
// Drops the index because the backup or where it is kept changed, then starts the rebuild that
// set_backup_index_rebuild installed (none until the program installs one at start).
void forget_backup_index_and_rebuild();
void set_backup_index_rebuild(std::function<void()> rebuild);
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

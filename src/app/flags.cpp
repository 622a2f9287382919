#include "app/flags.h"

#include "app/app_state.h"

namespace qv {

namespace {

Locked<std::shared_ptr<const BackupIndex>>& index_slot() {
  static Locked<std::shared_ptr<const BackupIndex>> slot;
  return slot;
}

Locked<std::optional<CachedReport>>& report_slot() {
  static Locked<std::optional<CachedReport>> slot;
  return slot;
}

}  // namespace

std::shared_ptr<const BackupIndex> cached_backup_index() {
  auto& slot = index_slot();
  std::lock_guard hold(slot.mutex);
  return slot.value;
}

void store_backup_index(std::shared_ptr<const BackupIndex> index) {
  auto& slot = index_slot();
  std::lock_guard hold(slot.mutex);
  slot.value = std::move(index);
}

void forget_backup_index() {
  std::shared_ptr<const BackupIndex> dropped;
  {
    auto& slot = index_slot();
    std::lock_guard hold(slot.mutex);
    dropped.swap(slot.value);
  }
  // The old index (when this was its last holder) is freed here, outside the lock.
}

std::mutex& backup_index_build_lock() {
  static std::mutex lock;
  return lock;
}

std::optional<CachedReport> cached_report() {
  auto& slot = report_slot();
  std::lock_guard hold(slot.mutex);
  return slot.value;
}

void store_report(std::shared_ptr<const Report> report, std::chrono::steady_clock::time_point stored_at) {
  auto& slot = report_slot();
  std::lock_guard hold(slot.mutex);
  slot.value = CachedReport{std::move(report), stored_at};
}

void forget_report() {
  std::optional<CachedReport> dropped;
  {
    auto& slot = report_slot();
    std::lock_guard hold(slot.mutex);
    dropped.swap(slot.value);
  }
}

}  // namespace qv

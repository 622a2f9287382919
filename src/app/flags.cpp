#include "app/flags.h"

namespace qv {

namespace {

struct IndexSlot {
  std::mutex lock;
  std::shared_ptr<const BackupIndex> index;
};
IndexSlot& index_slot() {
  static IndexSlot slot;
  return slot;
}

struct ReportSlot {
  std::mutex lock;
  std::optional<CachedReport> cached;
};
ReportSlot& report_slot() {
  static ReportSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<const BackupIndex> cached_backup_index() {
  auto& slot = index_slot();
  std::lock_guard hold(slot.lock);
  return slot.index;
}

void store_backup_index(std::shared_ptr<const BackupIndex> index) {
  auto& slot = index_slot();
  std::lock_guard hold(slot.lock);
  slot.index = std::move(index);
}

void forget_backup_index() {
  std::shared_ptr<const BackupIndex> dropped;
  {
    auto& slot = index_slot();
    std::lock_guard hold(slot.lock);
    dropped.swap(slot.index);
  }
  // The old index (when this was its last holder) is freed here, outside the lock.
}

std::mutex& backup_index_build_lock() {
  static std::mutex lock;
  return lock;
}

std::optional<CachedReport> cached_report() {
  auto& slot = report_slot();
  std::lock_guard hold(slot.lock);
  return slot.cached;
}

void store_report(std::shared_ptr<const Report> report, std::chrono::steady_clock::time_point stored_at) {
  auto& slot = report_slot();
  std::lock_guard hold(slot.lock);
  slot.cached = CachedReport{std::move(report), stored_at};
}

void forget_report() {
  std::optional<CachedReport> dropped;
  {
    auto& slot = report_slot();
    std::lock_guard hold(slot.lock);
    dropped.swap(slot.cached);
  }
}

}  // namespace qv

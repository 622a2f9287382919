#include "app/flags.h"

#include "app/app_state.h"
#include "common/hook_slot.h"

namespace qv {

namespace {

struct IndexSlot {
  std::shared_ptr<const BackupIndex> index;
  uint64_t index_generation = 0;  // the generation its lookup began in
  uint64_t generation = 0;        // the backup's, counted up by every drop
};

Locked<IndexSlot>& index_slot() {
  static Locked<IndexSlot> slot;
  return slot;
}

HookSlot<std::function<void()>>& index_rebuild() {
  static HookSlot<std::function<void()>> rebuild;
  return rebuild;
}

Locked<std::optional<CachedReport>>& report_slot() {
  static Locked<std::optional<CachedReport>> slot;
  return slot;
}

}  // namespace

std::shared_ptr<const BackupIndex> cached_backup_index(uint64_t since_generation) {
  auto& slot = index_slot();
  std::lock_guard hold(slot.mutex);
  if (slot.value.index_generation < since_generation) return nullptr;
  return slot.value.index;
}

uint64_t backup_index_generation() {
  auto& slot = index_slot();
  std::lock_guard hold(slot.mutex);
  return slot.value.generation;
}

void store_backup_index(std::shared_ptr<const BackupIndex> index, uint64_t generation) {
  auto& slot = index_slot();
  std::lock_guard hold(slot.mutex);
  // A build begun before the backup or its place changed never replaces one begun after.
  if (slot.value.index && slot.value.index_generation > generation) return;
  slot.value.index.swap(index);
  slot.value.index_generation = generation;
  // The replaced index (when this was its last holder) is freed on leaving, after the lock.
}

void forget_backup_index() {
  std::shared_ptr<const BackupIndex> dropped;
  {
    auto& slot = index_slot();
    std::lock_guard hold(slot.mutex);
    dropped.swap(slot.value.index);
    ++slot.value.generation;
  }
  // The old index (when this was its last holder) is freed here, outside the lock.
}

void forget_backup_index_and_rebuild() {
  forget_backup_index();
  if (const auto rebuild = index_rebuild().get()) rebuild();
}

void set_backup_index_rebuild(std::function<void()> rebuild) { index_rebuild().set(std::move(rebuild)); }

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

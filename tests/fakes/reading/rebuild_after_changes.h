#pragma once
// For one test, what the program installs at start: every change of the backup builds its index
// again in the background. Nothing is built when it is installed.
#include "app/flags.h"
#include "engine/index/backup_index.h"

namespace qv::test {

class RebuildAfterChanges {
 public:
  RebuildAfterChanges() { set_backup_index_rebuild(prepare_backup_index_in_background); }
  ~RebuildAfterChanges() {
    set_backup_index_rebuild({});
    forget_backup_index();
  }
  RebuildAfterChanges(const RebuildAfterChanges&) = delete;
  RebuildAfterChanges& operator=(const RebuildAfterChanges&) = delete;
};

}  // namespace qv::test

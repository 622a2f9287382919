#include "app/shell_hooks.h"

#include <mutex>

namespace qv {
namespace {

std::mutex picker_mutex;
FolderPicker folder_picker;

}  // namespace

void set_folder_picker(FolderPicker picker) {
  std::lock_guard lock(picker_mutex);
  folder_picker = std::move(picker);
}

std::optional<std::string> pick_folder_with_shell(const FolderDialogRequest& request) {
  FolderPicker picker;
  {
    std::lock_guard lock(picker_mutex);
    picker = folder_picker;
  }
  if (!picker) return std::nullopt;
  return picker(request);
}

}  // namespace qv

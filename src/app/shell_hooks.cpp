/*
 * Holds the installed folder picker and calls a copy of it; with none installed, the answer is the
 * same as a cancel.
 */
#include "app/shell_hooks.h"

#include "common/hook_slot.h"

namespace qv {
namespace {

HookSlot<FolderPicker> folder_picker;

}  // namespace

void set_folder_picker(FolderPicker picker) { folder_picker.set(std::move(picker)); }

std::optional<std::string> pick_folder_with_shell(const FolderDialogRequest& request) {
  FolderPicker picker = folder_picker.get();
  if (!picker) return std::nullopt;
  return picker(request);
}

}  // namespace qv

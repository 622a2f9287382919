#include "app/shell_hooks.h"

#include <mutex>

#include "common/json_record.h"
#include "common/process_runner.h"

namespace qv {
namespace {

std::mutex hooks_mutex;
FolderPicker folder_picker;
SystemOpener system_opener;

template <typename Hook>
Hook current(const Hook& hook) {
  std::lock_guard lock(hooks_mutex);
  return hook;
}

}  // namespace

void set_folder_picker(FolderPicker picker) {
  std::lock_guard lock(hooks_mutex);
  folder_picker = std::move(picker);
}

std::optional<std::string> pick_folder_with_shell(const FolderDialogRequest& request) {
  FolderPicker picker = current(folder_picker);
  if (!picker) return std::nullopt;
  return picker(request);
}

void set_system_opener(SystemOpener opener) {
  std::lock_guard lock(hooks_mutex);
  system_opener = std::move(opener);
}

std::string open_with_shell(const std::string& target) {
  SystemOpener opener = current(system_opener);
  if (opener) return opener(target);
  int error = start_detached("/usr/bin/open", {target});
  return error == 0 ? std::string() : os_error_text(error);
}

}  // namespace qv

#include "shell/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "commands/dispatcher.h"
#include "config/embedded_files.h"
#include "common/platform_roots.h"
#include "common/task_pool.h"
#include "engine/place/share_remount.h"
#include "phone/job/phone_backup.h"
#include "commands/phone_list_commands.h"
#include "engine/index/backup_index.h"
#include "schedule/scheduler.h"
#include "shell/one_program.h"
#include "shell/self_install.h"
#include "shell/shell.h"
#include "shell/test_control.h"
#include "shell/test_update_site.h"
#include "shell/window_forward.h"
#include "updates/update_checker.h"

namespace qv {
namespace {

constexpr size_t kConfigurationStack = 8u << 20;

struct BuildJob {
  const std::function<AppDescription()>* build;
  std::optional<AppDescription> result;
  std::string error;
};

void* build_on_thread(void* data) {
  auto* job = static_cast<BuildJob*>(data);
  try {
    job->result = (*job->build)();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

[[noreturn]] void stop_with(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  // Other threads (the scheduler) may already run: end without running destructors under them.
  std::fflush(stderr);
  std::_Exit(101);
}

// The scheduler starts before the shell exists and runs until the process ends. Under test control
// the test runs its rounds.
void start_scheduler_thread(const AppState& state) {
  if (under_test_control()) return;
  run_detached([job = state.job, progress = state.progress] { scheduler_loop(job, progress); });
}

}  // namespace

AppDescription build_description_or_exit(const std::function<AppDescription()>& build) {
  BuildJob job{&build, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigurationStack);
  pthread_t thread;
  int created = pthread_create(&thread, &attributes, build_on_thread, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) stop_with("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.result) stop_with("error: creating the application configuration failed: " + job.error);
  return std::move(*job.result);
}

void on_setup(const AppState& state) {
  if (under_test_control()) return;
  start_update_check_thread(state);
  // A large backup takes seconds to walk: start now and after every change, so a search need not wait for it.
  keep_backup_index_ready();
}

int run() {
  if (self_install(current_install_places()) == InstallOutcome::hand_over) return 0;
  // Before anything of this start reads or writes records, or starts a thread, a job or a helper.
  if (auto ended = defer_to_running_program(app_data_folder(), bring_window_forward_soon)) return *ended;
  // Before anything runs the files beside the program: an update cut short is put back.
  undo_interrupted_install();
  use_test_update_site_if_asked();

  install_share_remount();
  install_phone_backup();
  install_phone_report_source();
  AppState state{new_job(), new_progress()};
  start_scheduler_thread(state);

  ShellParts parts;
  parts.state = state;
  parts.on_setup = [state] { on_setup(state); };
  parts.invoke_handler = [](AppState& s, CommandMessage message) { return dispatch_command(s, std::move(message)); };

  AppDescription description = build_description_or_exit([] { return application_context(page_assets()); });
  run_shell(std::move(parts), std::move(description));
}

}  // namespace qv

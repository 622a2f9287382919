/*
 * Runs the backup of one phone as a background job. start_phone_job claims the shared job and
 * starts a thread; run_phone_backup does the work there and marks the job as ended. In between,
 * copy_phone_job checks the destination, the phone and its setting, holds and locks the backup
 * folder, copies, and records the run. Problems travel up as exceptions, whose type decides
 * whether a failed run still has to be recorded.
 */
#include "phone/job/phone_job.h"

#include <chrono>
#include <exception>
#include <filesystem>

#include "app/flags.h"
#include "app/folder_size.h"
#include "app/history.h"
#include "app/job_start_end.h"
#include "app/run_blocking.h"
#include "app/settings.h"
#include "common/json_record.h"
#include "common/local_time.h"
#include "common/text.h"
#include "engine/backup_folder/backup_folder_lock.h"
#include "engine/copy/copy_times.h"
#include "engine/backup_folder/destination.h"
#include "engine/backup_folder/destination_online.h"
#include "engine/backup_folder/anchor.h"
#include "engine/backup_folder/make_and_hold.h"
#include "engine/backup_folder/known_folders.h"
#include "phone/helper/connected_phones.h"
#include "phone/helper/helper_link.h"
#include "phone/copy/phone_folder_name.h"
#include "phone/job/phone_settings.h"
#include "phone/details/phone_text.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

// Ends the job before or without a copy; its sentence becomes the job's error and a failed run.
struct PhoneJobFailure {
  std::string text;
};

// Ends the job with the copy's problem; the copy's own run is in the history already.
struct CopyProblem {
  std::string text;
};

const std::string kBusy = "A backup or restore is already running. Wait for it to finish, then try again.";

// Loads the settings anew on each call, so copy_phone_job can find the setting that
// apply_set_phone has just saved.
std::optional<PhoneSetting> setting_with_key(const std::string& key) {
  for (PhoneSetting& setting : load_settings().phones)
    if (setting.key == key) return std::move(setting);
  return std::nullopt;
}

nlohmann::ordered_json copy_phone_job(const std::string& key, const SharedJob& job, const SharedProgress& progress,
                                      const PhoneCopyLimits& limits) {
  const auto started = std::chrono::steady_clock::now();
  const Settings settings = load_settings();
  if (!settings.dest) throw PhoneJobFailure{"Pick where the backup is kept first (Where it is kept)."};
  // Refers into the local `settings`, so the job keeps one destination to its end even when the
  // user picks another meanwhile.
  const Dest& dest = *settings.dest;
  change_locked(job, [&](Job& running) { running.folder = path_text(backup_folder_path(dest)); });
  if (!dest_space(dest)) throw PhoneJobFailure{dest_unreachable_then_click(dest, "Back up this phone now again")};
  const auto phone = connected_phone_with_key(connected_phones(), key);
  if (!phone) throw PhoneJobFailure{"The phone is not plugged in any more. Plug it in and try again."};
  // Asks by the helper's id of the phone, while the settings are found by `key`. A phone that has
  // gone since the check above gives false here as well.
  if (!phone_ready(phone->id)) {
    throw PhoneJobFailure{phone->name + " has not allowed this PC to see its photos yet. " +
                          (phone->kind == "iphone" ? "Unlock it and tap Trust, then try again."
                                                   : "Unlock it and tap Allow (or pick File transfer), then try again.")};
  }
  std::optional<PhoneSetting> setting = setting_with_key(key);
  if (!setting) {
    // A phone without a setting is switched on and saved first, then read back, because the copy
    // needs the whole setting and the result names its folder.
    if (auto error = run_blocking_bool(key, true, apply_set_phone)) throw PhoneJobFailure{*error};
    setting = setting_with_key(key);
    if (!setting) throw PhoneJobFailure{"The phone could not be saved."};
  }
  // Judged again as the folder is made: the phone's checks above may have taken a while.
  const fs::path folder = backup_folder_path(dest);
  // Declared before `folder_lock`, so it is destroyed after it: the folder stays held until the
  // lock is gone.
  BackupFolderAnchor held;
  const FolderHoldOutcome made = make_and_hold_backup_folder(dest, folder, held);
  // Every case but `held` throws, so the code below can rely on the folder being there and held.
  switch (made.kind) {
    case FolderHoldOutcome::Kind::held: break;
    case FolderHoldOutcome::Kind::place_gone:
    case FolderHoldOutcome::Kind::not_chosen:
      throw PhoneJobFailure{dest_unreachable_then_click(dest, "Back up this phone now again")};
    case FolderHoldOutcome::Kind::not_ours: throw PhoneJobFailure{made.refusal};
    case FolderHoldOutcome::Kind::failed:
      throw PhoneJobFailure{"Could not make the backup folder " + path_text(folder) + ": " + os_error_text(made.error)};
  }
  // Held until the job ends, before anything is written: another process may back up into it.
  BackupFolderLock folder_lock;
  if (folder_lock.take(held) == BackupFolderLock::Outcome::in_use)
    throw PhoneJobFailure{backup_folder_in_use_text(folder)};
  remember_backup_folder(folder);
  {
    // The mutex is released before the copy starts; kept through it, it would block everyone who
    // looks at the job.
    std::lock_guard lock(job->mutex);
    job->value.phase = "Copying photos from " + phone_text(setting->name);
  }
  const PhoneRun copied = copy_phone_into_backup(folder, *setting, *phone, progress, limits);

  Run run;
  run.when = now_secs();
  // A copy that stopped partway still makes a run: ok is false, the message is the problem, and
  // bytes_added counts what was copied until then.
  run.ok = copied.problem.empty();
  run.kind = "phone";
  run.message = run.ok ? "Photos and videos copied from " + phone_text(setting->name) : copied.problem;
  run.dest = dest.label;
  run.bytes_added = copied.bytes;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Without a copied file there are no file times to judge, so the drive is not measured.
  if (copied.files > 0) {
    if (auto note = copy_times_note(dest.label, measure_drive_times(folder).times, copied.files, 0))
      run.problems.push_back(std::move(*note));
  }
  run.phones.push_back(clone_phone_run(copied));
  append_history(run);
  // Also done after a copy with a problem, since that one may have changed the folder too.
  clear_folder_size_cache();
  forget_report();
  // Thrown only after the run is in the history: run_phone_backup records nothing for a
  // CopyProblem, so an earlier throw would lose the run.
  if (!copied.problem.empty()) throw CopyProblem{copied.problem};
  // This is the phone's own folder, while the job's `folder` field names the whole backup folder.
  return {{"phone", phone_run_json(copied)}, {"folder", path_text(folder / kPhonesFolderName / setting->folder)}};
}

void end_phone_job(const SharedJob& job, const std::string& text, bool record) {
  end_job_with_failure(job, text, "phone", record);
}

}  // namespace

std::optional<std::string> start_phone_job(const SharedJob& job, const SharedProgress& progress, const std::string& key,
                                           const ThreadStarter& start_thread, const PhoneCopyLimits& limits) {
  // Once the claim succeeds the job counts as running, so each path from here must end it: the
  // thread does, or the catch below when there is no thread.
  if (auto refusal = claim_job(job, progress, "phone", "Looking at the phone", kBusy, key))
    return refusal;
  try {
    // Everything is captured by value, since the caller's references may be gone while the thread
    // still runs.
    start_thread([key, job, progress, limits] { run_phone_backup(key, job, progress, limits); });
  } catch (const std::exception& error) {
    // The job never ran: it ends at once, so it is not left running for ever, and records no run.
    const std::string text = std::string("The phone copy could not start (") + error.what() + ").";
    end_phone_job(job, text, false);
    return text;
  }
  return std::nullopt;
}

void run_phone_backup(const std::string& key, const SharedJob& job, const SharedProgress& progress,
                      const PhoneCopyLimits& limits) {
  try {
    // Finished before the mutex is taken: copy_phone_job locks the same mutex for the phase, and
    // holding it here would deadlock.
    nlohmann::ordered_json result = copy_phone_job(key, job, progress, limits);
    std::lock_guard lock(job->mutex);
    // Set under one lock with the result, so nobody sees an ended job whose result has yet to
    // come.
    job->value.running = false;
    job->value.result = std::move(result);
  } catch (const CopyProblem& problem) {
    end_phone_job(job, problem.text, false);
  } catch (const PhoneJobFailure& failure) {
    end_phone_job(job, failure.text, true);
  } catch (const std::exception& error) {
    end_phone_job(job, std::string("The phone copy stopped because of an unexpected problem (") + error.what() + ").", true);
  } catch (...) {
    // Without this a thrown object of another type would leave the job marked as running.
    end_phone_job(job, "The phone copy stopped because of an unexpected problem.", true);
  }
}

}  // namespace qv

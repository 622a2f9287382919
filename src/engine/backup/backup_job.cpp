#include "engine/backup/backup_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "app/flags.h"
#include "app/folder_size.h"
#include "app/history.h"
#include "app/job_start_end.h"
#include "app/settings.h"
#include "common/file_descriptor.h"
#include "common/json_record.h"
#include "common/local_time.h"
#include "common/task_pool.h"
#include "common/text.h"
#include "engine/backup_folder/anchor.h"
#include "engine/backup_folder/make_and_hold.h"
#include "engine/backup_folder/backup_folder_lock.h"
#include "engine/backup/backup_room.h"
#include "engine/backup/drive_held_sizes.h"
#include "engine/place/backup_sources.h"
#include "engine/copy/copy_times.h"
#include "engine/copy/copying.h"
#include "engine/backup_folder/destination.h"
#include "engine/backup_folder/destination_online.h"
#include "engine/copy/drive_limits.h"
#include "engine/backup/folder_turns.h"
#include "engine/scan/left_out_names.h"
#include "engine/backup/newest_files.h"
#include "engine/backup/run_clock.h"
#include "engine/backup_folder/known_folders.h"
#include "engine/backup_folder/judgement.h"
#include "engine/backup_folder/mark.h"
#include "common/path_components.h"
#include "engine/scan/name_twins.h"
#include "engine/scan/new_spellings.h"
#include "engine/copy/older_copies.h"
#include "engine/threads/ordered_tasks.h"
#include "engine/scan/equal_copies_file.h"
#include "engine/scan/scan.h"
#include "engine/threads/worker_threads.h"
#include "mac/eject.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMaxProgressErrors = 499;

const std::string kBusy = "A backup or restore is already running.";
const std::string kDriveFull = "The backup drive is full.";
const std::string kDriveGone = kBackupDriveGoneText;

// Ends the job with its sentence; thrown from anywhere inside the job body.
struct JobFailure {
  std::string text;
};

bool is_full(int error) { return error == ENOSPC || error == EDQUOT; }

// Errors that say the destination as a whole stopped taking files, not that one file failed.
bool is_destination_wide(int error) {
  return error == EROFS || error == EIO || error == ENODEV || error == ENXIO || error == ESTALE || error == ENOTCONN;
}

class BackupRun {
 public:
  BackupRun(const SharedJob& job, const SharedProgress& progress, const BackupEnvironment& environment)
      : job_(job), progress_(progress), env_(environment) {}

  Run run() {
    settings_ = load_settings();
    if (!settings_.dest) throw JobFailure{"Pick where to keep the backup first."};
    dest_ = *settings_.dest;
    folder_ = backup_folder_path(dest_);
    with_job([&](Job& job) { job.folder = path_text(folder_); });
    if (folders_to_back_up(settings_).empty())
      throw JobFailure{"Nothing is picked to back up. Pick folders in What to back up."};
    auto space = env_.dest_space(dest_);
    if (!space) {
      throw JobFailure{dest_unreachable_then_click(dest_, "Back up now")};
    }
    uint64_t free = space->free;
    make_backup_folder();
    // The drive is asked in a folder that carries the mark only: a file a stopped job left in a new
    // folder would make it look like a folder of the user's.
    if (read_backup_folder_mark(folder_)) drive_times_ = measure_drive_times(folder_);

    ScanOptions options;
    options.cloud_fetch = settings_.cloud_fetch;
    options.drive_times = drive_times_;
    options.limits = limits_ = drive_limits(folder_);
    tie_ = left_out_tie(folder_, limits_);
    options.left_out = left_out_lookup(folder_, limits_);
    equal_copies_ = std::make_unique<EqualCopies>(load_equal_copies(folder_));
    options.equal_copies = equal_copies_.get();
    scan_ = scan_sources(folder_, backup_sources(settings_), options, progress_);
    with_job([&](Job& job) {
      job.est_bytes = scan_.copy_bytes;
      job.est_files = scan_.new_files + scan_.changed_files;
    });
    make_room(free);

    with_job([](Job& job) { job.phase = "Backing up"; });
    stamp_ = stamp_local(env_.now_secs());
    auto copying_started = std::chrono::steady_clock::now();
    problems_ = scan_.notes;
    for (const LeftOutFile& file : scan_.left_out) left_out_.push_back(left_out_name(file));
    for (const NameTwin& twin : scan_.twins) left_out_.push_back(left_out_twin(twin.source, twin.rel, twin.kept_rel));
    hold_backup_folder();
    remember_backup_folder(folder_);
    if (drive_times_.times == DriveTimes::unknown) drive_times_ = measure_drive_times(folder_);
    run_clock_.begin(folder_, drive_times_);
    move_missing_copies();
    give_copies_new_spellings();
    copy_items();
    run_clock_.end();
    save_equal_copies(folder_, *equal_copies_);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - copying_started).count();
    {
      std::lock_guard lock(progress_->mutex);
      if (left_out_.size() + problems_.size() <= kMaxProgressErrors) progress_->value.errors = notes_left_out_first();
    }
    if (pruned_ > 0)
      problems_.push_back(dest_.label + " was getting full, so the oldest " +
                          (pruned_ == 1 ? std::string("set of older copies")
                                        : std::to_string(pruned_) + " sets of older copies") +
                          " in \"Older copies\" were removed to make room." +
                          (left_out_.empty() ? " Your current files are all there." : ""));
    // Copies into a drive that was pulled out succeed on its handles: only the paths tell.
    hold_backup_folder();
    write_recent(path_text(folder_), recent_.newest_first());
    write_left_out_names(path_text(folder_), tie_, left_out_);

    std::vector<PhoneRun> phones = copy_phones();
    uint64_t phone_files = 0;
    for (const PhoneRun& phone : phones) phone_files += phone.files;
    const uint64_t copied = files_new_ + files_changed_ + phone_files;
    if (auto note = copy_times_note(dest_.label, drive_times_.times, copied, times_not_kept_))
      problems_.push_back(std::move(*note));
    clear_folder_size_cache();
    forget_report();
    hold_backup_folder();  // before the eject and before a good run is recorded
    bool ejected = false;
    if (settings_.eject_after && is_drive(dest_)) {
      with_job([](Job& job) { job.phase = "Ejecting the drive"; });
      // A drive with anything open on it refuses to eject: the job lets go of the folder it held
      // (looked at a last time just above), its only handle on the drive by now.
      folder_lock_.release();
      anchor_.let_go();
      ejected = env_.eject_drive(dest_.root);
    }

    problems_ = notes_left_out_first();
    Run run;
    run.when = now_secs();
    run.ok = true;
    run.message = problems_.empty() ? "Finished"
                  : problems_.size() == 1 ? "Finished, with 1 note"
                                          : "Finished, with " + std::to_string(problems_.size()) + " notes";
    run.dest = dest_.root;
    run.files_new = files_new_;
    run.files_changed = files_changed_;
    run.bytes_added = bytes_added_;
    run.files_not_saved = not_saved_;
    run.total_files = scan_.total_files;
    run.total_bytes = scan_.total_bytes;
    run.seconds = seconds;
    run.problems = problems_;
    run.ejected = ejected;
    run.phones = std::move(phones);
    // Another job may start into the folder as soon as this one is seen to end.
    folder_lock_.release();
    return run;
  }

  // The destination's root once the settings named one; empty before.
  const std::string& dest_root() const { return dest_.root; }

 private:
  template <typename Change>
  void with_job(Change change) {
    std::lock_guard lock(job_->mutex);
    change(job_->value);
  }

  // The run's notes, those of the files left out first: they need the user.
  std::vector<std::string> notes_left_out_first() const {
    std::vector<std::string> notes;
    for (const LeftOutName& name : left_out_) notes.push_back(name.note);
    notes.insert(notes.end(), problems_.begin(), problems_.end());
    return notes;
  }

  LeftOutName left_out_name(const LeftOutFile& file) const {
    // Past the limit its format sets, the note names that limit; a write the drive refused tells none.
    const bool past_limit = limits_.largest_file && file.size > *limits_.largest_file;
    if (file.refused)
      return {LeftOutWhy::name, file.rel, path_text(file.source), file.size, file.files,
              refused_name_note(file.source, file.refused, file.folder, file.files, dest_.label)};
    return {LeftOutWhy::too_large, file.rel, path_text(file.source), file.size, 1,
            too_large_note(file.source, file.size, past_limit ? limits_.largest_file_words : "", dest_.label),
            !past_limit};
  }

  LeftOutName left_out_twin(const fs::path& source, const std::string& rel, const std::string& kept_rel) const {
    return {LeftOutWhy::twin, rel, path_text(source), 0, 1, twin_problem(source, rel, kept_rel, dest_.label)};
  }

  void make_backup_folder() {
    using Kind = FolderHoldOutcome::Kind;
    const FolderHoldOutcome made = make_and_hold_backup_folder(dest_, folder_, anchor_);
    switch (made.kind) {
      case Kind::held: break;
      case Kind::place_gone: throw JobFailure{kDriveGone};
      case Kind::not_chosen: throw JobFailure{dest_unreachable_then_click(dest_, "Back up now")};
      case Kind::not_ours: throw JobFailure{made.refusal};
      case Kind::failed:
        if (is_full(made.error)) throw JobFailure{kDriveFull};
        if (made.error == EROFS) throw JobFailure{locked_drive_text(dest_.label)};
        throw JobFailure{"Could not make the backup folder " + path_text(folder_) + ": " + os_error_text(made.error)};
    }
    // Before the scan and before anything is written: another process may back up into it.
    // A folder in use elsewhere is no job of ours running: the run that could not start is kept.
    if (folder_lock_.take(anchor_) == BackupFolderLock::Outcome::in_use)
      throw JobFailure{backup_folder_in_use_text(folder_)};
  }

  // Ends the job unless the paths still lead to the backup folder and the drive the job holds.
  // A folder moved away is not made again: a new empty folder under the old name would get a
  // second copy of everything.
  void hold_backup_folder() const {
    switch (anchor_.where()) {
      case BackupFolderAnchor::Where::same:
        return;
      case BackupFolderAnchor::Where::moved:
        throw JobFailure{"The backup folder " + path_text(folder_) +
                         " was moved or renamed while the backup ran. Click Back up now to try again."};
      case BackupFolderAnchor::Where::gone:
        throw JobFailure{kDriveGone};
    }
  }

  // A failure on the destination's side: ends the job when the whole destination is the
  // problem (full, gone, read-only, failing), else gives back so the caller notes it.
  void end_if_destination_failed(int error) {
    if (is_full(error)) throw JobFailure{kDriveFull};
    hold_backup_folder();
    if (error == EROFS) throw JobFailure{locked_drive_text(dest_.label)};
    if (is_destination_wide(error))
      throw JobFailure{"The backup drive stopped saving files (" + os_error_text(error) +
                       "). Check the drive, then click Back up now."};
  }

  void make_room(uint64_t free) {
    if (backup_room(scan_.copy_bytes, free) != BackupRoom::fits) {
      // Nothing is deleted for a file the drive cannot hold: where its format tells no limit, the
      // drive is asked first.
      const DriveHeldSizes held = leave_out_sizes_the_drive_refuses(scan_, anchor_.handle(), limits_);
      with_job([&](Job& job) {
        job.est_bytes = scan_.copy_bytes;
        job.est_files = scan_.new_files + scan_.changed_files;
      });
      if (held.unconfirmed_bytes == 0) delete_older_copies_for(scan_.copy_bytes, free);
    }
    const uint64_t to_copy = scan_.copy_bytes;
    if (auto space = env_.volume_space(dest_.root)) free = space->free;
    if (backup_room(to_copy, free) != BackupRoom::fits)
      throw JobFailure{dest_.label + " does not have room for this backup. " + backup_room_shortfall(to_copy, free) +
                       " Use a bigger drive, or email Quorvale at " + QV_SUPPORT_ADDRESS + " for help."};
  }

  void delete_older_copies_for(uint64_t to_copy, uint64_t free) {
    if (backup_room(to_copy, free) == BackupRoom::fits) return;
    with_job([](Job& job) { job.phase = "Making room"; });
    auto sets = list_older_copy_sets(folder_);
    uint64_t now_free = env_.volume_space(dest_.root).value_or(VolumeSpace{}).free;
    uint64_t reclaimable = 0;
    for (const auto& set : sets) reclaimable += older_copy_set_bytes(set.path);
    // Never delete older copies in vain: when all of them would not make room, keep them.
    if (backup_room(to_copy, now_free, reclaimable) == BackupRoom::too_small) return;
    for (const auto& set : sets) {
      // Free space that cannot be measured cannot show that deleting helps: keep the copies.
      auto space_now = env_.volume_space(dest_.root);
      if (!space_now || backup_room(to_copy, space_now->free) == BackupRoom::fits) break;
      std::error_code ec;
      fs::remove_all(set.path, ec);
      if (!ec) ++pruned_;
    }
  }

  void move_missing_copies() {
    for (const auto& rel : scan_.missing) {
      int error = move_to_older_copies(folder_, rel, stamp_);
      if (error != 0) {
        end_if_destination_failed(error);
        problems_.push_back(path_text(folder_ / rel) + ": could not move the old copy to Older copies (" +
                            os_error_text(error) + ").");
        continue;
      }
      remove_empty_folders_above(folder_ / rel);
    }
  }

  void give_copies_new_spellings() {
    for (const SpellingFailure& failure : take_new_spellings(anchor_, scan_.respell)) {
      if (failure.error == ENOENT) continue;  // moved away with its folder's missing copies
      end_if_destination_failed(failure.error);
      const SpellingChange& change = scan_.respell[failure.change];
      problems_.push_back(path_text(folder_ / change.rel) + ": could not be renamed to " + utf8_lossy(change.name) +
                          " (" + os_error_text(failure.error) + ").");
    }
  }

  void remove_empty_folders_above(const fs::path& moved) {
    for (fs::path folder = moved.parent_path();
         within_components(folder, folder_) && !same_components(folder, folder_); folder = folder.parent_path()) {
      if (::rmdir(folder.c_str()) != 0) break;
    }
  }

  // What copying some files gave; joined into the run in the order of the scan, so the notes read
  // as one thread would have written them.
  struct Tally {
    std::vector<std::string> problems;
    std::vector<LeftOutName> left_out;
    uint64_t files_new = 0, files_changed = 0, bytes_added = 0, times_not_kept = 0;
    uint64_t not_saved = 0;  // files with a note that says why they are not in the backup now
  };

  // The files of one source folder going into their folder in the backup: both folders are opened
  // once, so each file is reached by its name alone.
  struct FolderCopy {
    fs::path rel_folder;     // below the backup folder; made once the first file needs it
    fs::path target_folder;  // the same as a full path, for the notes
    FileDescriptor source_folder, target;
    int source_error = 0;  // why the source folder could not be opened
    bool shares_turn = false;  // other copies go into a folder the drive may take for this one
    Tally tally;
  };

  void copy_items() {
    {
      std::lock_guard lock(progress_->mutex);
      Progress& p = progress_->value;
      p.title = scan_.fetch_files > 0 ? "Copying files (and downloading the ones kept only online)" : "Copying files";
      p.total = scan_.copy_bytes;
      p.done = 0;
      p.bytes = true;
      p.moved_at = now_ms();
    }
    if (scan_.copy.empty()) return;
    // Small files cost the system more than their bytes: a few folders are copied at once.
    std::vector<std::pair<size_t, size_t>> ranges;  // of the items of one source folder each
    std::vector<fs::path> targets;                  // where each range goes, below the backup folder
    for (size_t first = 0; first < scan_.copy.size();) {
      const uint32_t folder = scan_.copy[first].folder;
      size_t end = first + 1;
      while (end < scan_.copy.size() && scan_.copy[end].folder == folder) ++end;
      ranges.emplace_back(first, end);
      targets.push_back(fs::path(scan_.copy[first].rel).parent_path());
      first = end;
    }
    std::vector<std::function<std::vector<Tally>()>> tasks;
    for (std::vector<size_t>& turns : folder_turns(targets))
      tasks.push_back([this, &ranges, turns = std::move(turns)] {
        std::vector<Tally> tallies;
        for (size_t at = 0; at < turns.size() && !stopping_; ++at)
          tallies.push_back(copy_some(ranges[turns[at]].first, ranges[turns[at]].second, turns.size() > 1));
        return tallies;
      });
    const size_t count = tasks.size();
    OrderedTasks<std::vector<Tally>> running(std::move(tasks), worker_threads());
    try {
      for (size_t task = 0; task < count; ++task) {
        for (Tally& tally : running.take(task)) {
          for (auto& problem : tally.problems) problems_.push_back(std::move(problem));
          for (auto& name : tally.left_out) left_out_.push_back(std::move(name));
          files_new_ += tally.files_new;
          files_changed_ += tally.files_changed;
          bytes_added_ += tally.bytes_added;
          times_not_kept_ += tally.times_not_kept;
          not_saved_ += tally.not_saved;
        }
      }
    } catch (...) {
      stopping_ = true;  // the other threads stop after their current chunk
      throw;
    }
  }

  // Copies the items [first, end), all of one source folder.
  Tally copy_some(size_t first, size_t end, bool shares_turn) {
    FolderCopy folder;
    folder.shares_turn = shares_turn;
    folder.rel_folder = fs::path(scan_.copy[first].rel).parent_path();
    folder.target_folder = (folder_ / scan_.copy[first].rel).parent_path();
    const fs::path& source = scan_.source_folders.at(scan_.copy[first].folder);
    folder.source_folder = FileDescriptor(::open(source.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.source_folder.valid()) folder.source_error = errno;
    try {
      for (size_t at = first; at < end && !stopping_; ++at) copy_item(scan_.copy[at], folder);
    } catch (...) {
      stopping_ = true;
      throw;
    }
    return std::move(folder.tally);
  }

  // Makes and opens the folder the copies go into; false (with a note) when it cannot be made.
  bool open_target_folder(FolderCopy& folder) {
    if (folder.target.valid()) return true;
    hold_backup_folder();  // a folder starts only on the drive the job holds
    if (int error = anchor_.open_below(folder.rel_folder, folder.target)) {
      end_if_destination_failed(error);
      folder.tally.problems.push_back(path_text(folder.target_folder) + ": could not make the folder (" +
                                      os_error_text(error) + ").");
      return false;
    }
    return true;
  }

  void copy_item(const CopyItem& item, FolderCopy& folder) {
    Tally& tally = folder.tally;
    if (!open_target_folder(folder)) {
      ++tally.not_saved;
      return;
    }
    const std::string name(item.name());
    const std::string temp = temp_copy_name(name);
    const int target_folder = folder.target.get();
    const auto target = [&] { return folder_ / item.rel; };
    const auto remove_temp = [&] {
      ::unlinkat(target_folder, temp.c_str(), 0);
    };
    {
      std::lock_guard lock(progress_->mutex);
      auto slash = item.rel.find_last_of("/\\");
      progress_->value.current = utf8_lossy(slash == std::string::npos ? item.rel : item.rel.substr(slash + 1));
    }
    wait_while_paused(progress_);
    if (!item.changed && (item.ask_first || folder.shares_turn)) {
      // A file copied earlier in this backup may hold the name on this drive.
      if (auto kept = taken_under_another_spelling(target_folder, folder_, item.rel)) {
        tally.left_out.push_back(left_out_twin(scan_.source(item), item.rel, *kept));
        std::lock_guard lock(progress_->mutex);
        progress_->value.done += item.size;
        return;
      }
    }
    const CopyResult copied =
        folder.source_error != 0
            ? copy_failure(folder.source_error, false)
            : copy_until_settled(folder.source_folder.get(), name.c_str(), target_folder, temp.c_str(), progress_,
                                 &stopping_, drive_times_);
    if (!copied.ok()) {
      remove_temp();
      {
        // The progress moves by the file's size in all, as if it had been copied whole.
        std::lock_guard lock(progress_->mutex);
        progress_->value.done = progress_->value.done - copied.bytes + item.size;
      }
      if (stopping_) return;  // another thread ended the job; this copy was cut short for it
      if (is_full(copied.error)) throw JobFailure{kDriveFull};
      hold_backup_folder();
      // A file left out is told as left out; every other failure leaves it unsaved.
      if (!(copied.dest_side && copied.error == EFBIG)) ++tally.not_saved;
      if (copied.dest_side && copied.error == EFBIG) {
        // The drive holds no file this large: the same size is not read or written again.
        tally.left_out.push_back(left_out_name({scan_.source(item), item.rel, item.size}));
      } else if (copied.dest_side) {
        end_if_destination_failed(copied.error);
        tally.problems.push_back(path_text(target()) + ": could not be saved in the backup (" + copied.error_text() +
                                 ").");
      } else if (item.online_only) {
        tally.problems.push_back(path_text(scan_.source(item)) +
                                 ": this file is kept online only and could not be downloaded to copy it. Check the "
                                 "internet connection and that the cloud app (like OneDrive) is signed in (" +
                                 copied.error_text() + ").");
      } else {
        tally.problems.push_back(path_text(scan_.source(item)) + ": could not be read, it may be open in a program (" +
                                 copied.error_text() + ").");
      }
      return;
    }
    struct stat existing {};
    if (item.changed && ::fstatat(target_folder, name.c_str(), &existing, 0) == 0) {
      int error = move_to_older_copies(folder_, item.rel, stamp_);
      if (error != 0) {
        remove_temp();
        end_if_destination_failed(error);
        ++tally.not_saved;
        tally.problems.push_back(path_text(target()) + ": could not move the old copy to Older copies (" +
                                 os_error_text(error) + ").");
        return;
      }
    }
    if (::renameat(target_folder, temp.c_str(), target_folder, name.c_str()) != 0) {
      const int error = errno;
      remove_temp();
      end_if_destination_failed(error);
      ++tally.not_saved;
      tally.problems.push_back(path_text(target()) + ": could not finish the copy (" + os_error_text(error) + ").");
      return;
    }
    if (copied.time_kept) keep_time_through_rename(target_folder, name.c_str(), copied.copy_time);
    if (item.by_bytes && drive_times_.times == DriveTimes::not_kept && !copied.source_changed)
      remember_copy(item, target_folder, name, copied);
    tally.bytes_added += copied.bytes;
    (item.changed ? tally.files_changed : tally.files_new) += 1;
    if (!copied.time_kept) ++tally.times_not_kept;
    if (copied.source_changed)
      tally.problems.push_back(path_text(scan_.source(item)) +
                               ": it kept changing while it was copied, so its copy in the backup may not hold it as it "
                               "is now. The next backup copies it again.");
    // The source's time is when the user changed the file, whatever time a drive gives the copy.
    recent_.offer(item.rel, {copied.source_modified.tv_sec, copied.source_modified.tv_nsec});
  }

  // A copy just written from a source that stayed as it was holds its bytes: the next scan need not
  // read them to tell.
  void remember_copy(const CopyItem& item, int target_folder, const std::string& name, const CopyResult& copied) {
    struct stat copy {};
    if (::fstatat(target_folder, name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(copy.st_mode) &&
        static_cast<uint64_t>(copy.st_size) == copied.bytes && copied.source_status.st_size == copy.st_size)
      equal_copies_->remember(item.rel, copied.source_status, copy, drive_times_);
  }

  std::vector<PhoneRun> copy_phones() {
    std::vector<PhoneRun> runs;
    Settings now = load_settings();
    bool any_on = false;
    for (const auto& phone : now.phones) any_on = any_on || phone.on;
    if (!any_on || !env_.phones.connected_phones || !env_.phones.copy_phone_into_backup) return runs;
    auto connected = env_.phones.connected_phones();
    for (const auto& setting : now.phones) {
      if (!setting.on) continue;
      for (const auto& phone : connected) {
        if (phone.key != setting.key) continue;
        with_job([&](Job& job) { job.phase = "Copying photos from " + setting.name; });
        try {
          runs.push_back(env_.phones.copy_phone_into_backup(folder_, setting, phone, progress_));
        } catch (const std::exception& e) {
          // The files are backed up already; one phone's failure is that phone's problem only.
          PhoneRun failed;
          failed.name = setting.name;
          failed.problem = std::string("The copy stopped because of an unexpected problem (") + e.what() + ").";
          runs.push_back(std::move(failed));
        }
        break;
      }
    }
    return runs;
  }

  SharedJob job_;
  SharedProgress progress_;
  const BackupEnvironment& env_;
  Settings settings_;
  Dest dest_;
  fs::path folder_;
  ScanResult scan_;
  std::string stamp_;
  std::vector<std::string> problems_;
  std::vector<LeftOutName> left_out_;  // by the scan, then by the copies in their order
  DriveLimits limits_;
  LeftOutTie tie_;  // the folder and drive what is left out is learned on
  NewestFiles recent_{max_recent_copied};
  BackupFolderAnchor anchor_;
  BackupFolderLock folder_lock_;
  std::atomic<bool> stopping_ = false;
  uint64_t pruned_ = 0;
  uint64_t files_new_ = 0, files_changed_ = 0, bytes_added_ = 0, times_not_kept_ = 0, not_saved_ = 0;
  DriveClock drive_times_;
  RunClock run_clock_;
  std::unique_ptr<EqualCopies> equal_copies_;  // made before the scan
};

// The failed run names the destination it was for, so that its sentence ("The backup drive is
// full.") is never told of another place picked since. What the failed run wrote still changed the
// backup's size and the report's view of it.
void end_with_failure(const SharedJob& job, const std::string& text, const std::string& dest = "") {
  clear_folder_size_cache();
  forget_report();
  end_job_with_failure(job, text, "", true, dest);
}

}  // namespace

BackupEnvironment system_backup_environment() {
  BackupEnvironment env;
  env.dest_space = [](const Dest& dest) { return dest_space(dest); };
  env.volume_space = [](const std::string& root) { return volume_space(root); };
  env.eject_drive = [](const std::string& root) { return eject_drive(root); };
  env.now_secs = [] { return now_secs(); };
  env.phones = phone_backup_hooks();
  return env;
}

std::optional<std::string> start_backup_job(const SharedJob& job, const SharedProgress& progress,
                                            BackupEnvironment environment) {
  if (auto refusal = claim_job(job, progress, "backup", "Checking space", kBusy))
    return refusal;
  try {
    run_detached([job, progress, environment = std::move(environment)] { run_backup(job, progress, environment); });
  } catch (const std::exception& e) {
    end_with_failure(job, std::string("The backup could not start (") + e.what() + ").");
  }
  return std::nullopt;
}

void run_backup(const SharedJob& job, const SharedProgress& progress, const BackupEnvironment& environment) {
  std::string dest;
  try {
    BackupRun backup(job, progress, environment);
    try {
      Run run = backup.run();
      append_history(run);
      std::lock_guard lock(job->mutex);
      job->value.running = false;
      job->value.result = run_json(run);
      return;
    } catch (...) {
      dest = backup.dest_root();
      throw;
    }
  } catch (const JobFailure& failure) {
    end_with_failure(job, failure.text, dest);
  } catch (const std::exception& e) {
    end_with_failure(job, std::string("The backup stopped because of an unexpected problem (") + e.what() + ").", dest);
  } catch (...) {
    end_with_failure(job, "The backup stopped because of an unexpected problem.", dest);
  }
}

}  // namespace qv

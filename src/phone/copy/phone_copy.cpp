#include "phone/copy/phone_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "app/job_start_end.h"
#include "app/settings.h"
#include "common/json_record.h"
#include "common/local_time.h"
#include "common/text.h"
#include "engine/copy/copy_times.h"
#include "engine/copy/copying.h"
#include "common/path_components.h"
#include "mac/volume_space.h"
#include "phone/copy/catalog_follower.h"
#include "phone/helper/helper_link.h"
#include "phone/copy/phone_copy_problem.h"
#include "phone/copy/phone_file_target.h"
#include "phone/copy/phone_folder_name.h"
#include "phone/copy/phone_media.h"
#include "phone/copy/phone_partial_files.h"
#include "phone/copy/phone_room.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

struct FileToCopy {
  PhoneFile file;
  std::variant<fs::path, std::string> relative;  // below the phone folder, or why it cannot be used
};

std::string file_name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool helper_running() { return lock_helper_link()->helper_stdin.has_value(); }

// "iPad" or "iPhone" for an iPhone-kind device, by its name and label; "phone" for any other.
std::string device_word(const ConnectedPhone& phone) {
  if (phone.kind != "iphone") return "phone";
  return lower_unicode(phone.name + " " + phone.label).find("ipad") != std::string::npos ? "iPad" : "iPhone";
}

class PhoneCopy {
 public:
  PhoneCopy(const ConnectedPhone& phone, const SharedProgress& progress, const fs::path& folder, uint64_t free,
            const PhoneCopyLimits& limits, const BackupFolderAnchor* backup)
      : phone_(phone), progress_(progress), folder_(folder), free_(free), limits_(limits), backup_(backup) {}

  PhoneRun run() {
    run_.name = phone_.name;
    run_.folder = path_text(folder_.path());
    hint_ = phone_copy_hint(phone_);
    with_progress([&](Progress& p) {
      p.title = "Looking at the photos on " + phone_.name;
      p.done = 0;
      p.total = 0;
    });
    const auto device = wait_for_catalog();
    if (!device) return run_;
    follower_.emplace(phone_.id, device->catalog_stamp);
    remove_phone_partial_files(folder_.path());

    const std::vector<PhoneFile> files = phone_media_files(*device->catalog, phone_.kind);
    const PhoneLook stats = media_stats(files);
    run_.oldest = stats.oldest;
    run_.newest = stats.newest;
    run_.media = stats.media;
    run_.on_phone_files = stats.files;
    run_.on_phone_bytes = stats.bytes;

    const std::vector<FileToCopy> to_copy = sort_out(files);
    uint64_t sum = 0;
    for (const FileToCopy& item : to_copy) sum += item.file.size;
    if (sum + kPhoneRoomMargin > free_) {
      run_.problem = phone_room_problem(phone_.name, folder_.path(), sum, free_);
      return run_;
    }
    with_progress([&](Progress& p) {
      p.title = copying_title();
      p.moved_at = now_ms();
      p.total = sum;
      p.bytes = true;
    });
    date_ = date_local(now_secs());
    for (size_t i = 0; i < to_copy.size(); ++i) {
      if (copy_one(to_copy[i])) continue;
      shortfall_.left_out(to_copy.size() - i - 1);
      break;
    }
    if (shortfall_.refused_lately()) notice_phone_gone();
    if (shortfall_.any()) run_.problem = shortfall_.problem(phone_.name, hint_, device_word(phone_));
    return run_;
  }

 private:
  template <typename Change>
  void with_progress(Change&& change) {
    change_locked(progress_, std::forward<Change>(change));
  }

  std::string copying_title() const { return "Copying photos and videos from " + phone_.name; }
  void show_waiting() {
    with_progress([&](Progress& p) {
      p.title = "Waiting for " + phone_.name + " to share its photos. Unlock it and keep the screen on.";
    });
  }

  // The phone as the helper reports it once its catalogue is its list of files.
  std::optional<HelperDevice> wait_for_catalog() {
    const auto deadline = std::chrono::steady_clock::now() + limits_.catalog_wait;
    for (;;) {
      std::optional<HelperDevice> device = helper_device(phone_.id);
      if (!device) {
        run_.problem = phone_.name + " is not connected any more. Plug it in, then back up again.";
        return std::nullopt;
      }
      if (device->catalog_loss == CatalogLoss::unreadable) {
        run_.problem = "Nothing was copied: the list of photos that came from " + phone_.name +
                       " could not be read. Unplug it and plug it back in, then back up again.";
        return std::nullopt;
      }
      if (device->catalog_loss == CatalogLoss::too_long) {
        run_.problem = "Nothing was copied: " + phone_.name +
                       " listed more files than any phone holds, so its list of photos is not known. Unplug it and "
                       "plug it back in, then back up again.";
        return std::nullopt;
      }
      // A catalogue that is there but empty, or that of a phone waiting for the user's OK, is
      // waited out like a missing one.
      if (lists_its_files(*device)) return device;
      if (std::chrono::steady_clock::now() > deadline) {
        run_.problem = "Nothing was copied: " + phone_.name + " did not show any photos to this Mac. " + hint_;
        return std::nullopt;
      }
      show_waiting();
      std::this_thread::sleep_for(limits_.catalog_poll);
    }
  }

  // The file's place in the phone's newest list. A phone that locked again lists nothing while it
  // waits for the user's OK: its files are not gone, they wait until it shares them again, for as
  // long as a first catalogue is waited for.
  std::variant<CatalogPlace, CatalogMiss> place_when_shared(const PhoneFile& file) {
    const auto deadline = std::chrono::steady_clock::now() + limits_.catalog_wait;
    bool waited = false;
    for (;;) {
      auto place = follower_->place_of(file);
      const CatalogMiss* miss = std::get_if<CatalogMiss>(&place);
      if (!miss || miss->why != CatalogMiss::Why::not_sharing || std::chrono::steady_clock::now() > deadline) {
        if (waited) with_progress([&](Progress& p) { p.title = copying_title(); });
        return place;
      }
      show_waiting();
      waited = true;
      std::this_thread::sleep_for(limits_.catalog_poll);
    }
  }

  static PhoneCopyCause cause_of(CatalogMiss::Why why) {
    switch (why) {
      case CatalogMiss::Why::list_unknown:
        return PhoneCopyCause::list_unknown;
      case CatalogMiss::Why::list_too_long:
        return PhoneCopyCause::list_too_long;
      case CatalogMiss::Why::not_sharing:
        return PhoneCopyCause::stopped_sharing;
      case CatalogMiss::Why::changed_on_phone:
        return PhoneCopyCause::changed_on_phone;
      case CatalogMiss::Why::phone_gone:  // told apart from a stopped helper by fail()
      case CatalogMiss::Why::in_doubt:
        break;
    }
    return PhoneCopyCause::other;
  }

  // Files already in the phone folder with the catalogue's size are kept; the rest are to copy.
  std::vector<FileToCopy> sort_out(const std::vector<PhoneFile>& files) {
    std::vector<FileToCopy> to_copy;
    auto places = phone_file_relative_paths(files);
    for (size_t at = 0; at < files.size(); ++at) {
      const PhoneFile& file = files[at];
      FileToCopy item{file, std::move(places[at])};
      if (const fs::path* relative = std::get_if<fs::path>(&item.relative)) {
        const fs::path target = folder_.path() / *relative;
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) == file.size &&
            folder_.holds(target)) {
          ++run_.kept;
          continue;
        }
      }
      to_copy.push_back(std::move(item));
    }
    return to_copy;
  }

  // Gives false when copying must stop.
  bool copy_one(const FileToCopy& item) {
    wait_while_paused(progress_);
    with_progress([&](Progress& p) { p.current = file_name_of(item.file.path); });
    if (const std::string* unusable = std::get_if<std::string>(&item.relative))
      return fail(item.file, PhoneCopyCause::other, *unusable);
    const auto place = place_when_shared(item.file);
    if (const CatalogMiss* miss = std::get_if<CatalogMiss>(&place)) return fail(item.file, cause_of(miss->why), miss->text);
    const CatalogPlace asked = std::get<CatalogPlace>(place);
    const fs::path& relative = std::get<fs::path>(item.relative);
    const fs::path target = folder_.path() / relative;
    // Where the drive was is now a folder of the computer's own disk: nothing is made there.
    if (backup_gone()) return fail(item.file, PhoneCopyCause::drive_gone, kBackupDriveGoneText);
    if (auto error = folder_.make_folders(relative.parent_path())) return fail_on_drive(item.file, *error);
    if (entry_exists(target)) {
      if (auto error = move_older_copy_aside(target, date_)) return fail_on_drive(item.file, *error);
    }
    PhoneDownload download{phone_.id, asked.index, target.parent_path(), phone_part_name(target.filename().string()),
                           item.file.size};
    // A folder whose name cannot travel in a command line (a TAB or a line break from the phone):
    // the file comes into the phone folder and moves from there.
    if (!get_line(download)) download.folder = folder_.path();
    const fs::path part = download.folder / download.part_name;
    ::unlink(part.c_str());
    const bool sendable = get_line(download).has_value();
    if (auto failure = download_phone_file(download, progress_, limits_.file_event_wait)) {
      ::unlink(part.c_str());
      const PhoneCopyCause cause = sendable ? download_cause(item.file, *failure) : PhoneCopyCause::other;
      if (cause == PhoneCopyCause::refused) {
        if (auto miss = follower_->check_refusal(asked)) return fail(item.file, cause_of(miss->why), miss->text);
      }
      return fail(item.file, cause, failure->error);
    }
    // Never put another file under this one's name.
    if (auto miss = follower_->check_answer(item.file, asked)) {
      ::unlink(part.c_str());
      return fail(item.file, cause_of(miss->why), miss->text);
    }
    struct stat st {};
    if (::lstat(part.c_str(), &st) != 0) return fail_on_drive(item.file, os_error_text(errno));
    if (static_cast<uint64_t>(st.st_size) != item.file.size) {
      ::unlink(part.c_str());
      return fail(item.file, PhoneCopyCause::changed_on_phone,
                  "the phone sent a file of another size than its list gives (" + std::to_string(item.file.size) +
                      " bytes), so it was not kept; it is copied next time");
    }
    if (std::rename(part.c_str(), target.c_str()) != 0) return fail_on_drive(item.file, os_error_text(errno));
    // The helper closed the file: it gets the phone's time. Files are compared by size alone, so a
    // drive that keeps no times costs only the date, which the job's run tells.
    if (item.file.mtime > 0) {
      const timespec phone_time{static_cast<time_t>(item.file.mtime), 0};
      give_copy_times(AT_FDCWD, target.c_str(), phone_time, phone_time);
    }
    ++run_.files;
    run_.bytes += static_cast<uint64_t>(st.st_size);
    shortfall_.copied();
    return true;
  }

  // Files refused last may have failed because the phone was being unplugged: its removal is
  // waited for a moment.
  void notice_phone_gone() {
    const auto until = std::chrono::steady_clock::now() + limits_.unplug_settle;
    for (;;) {
      if (!helper_device(phone_.id)) {
        shortfall_.went(helper_running() ? PhoneCopyCause::unplugged : PhoneCopyCause::helper_stopped);
        return;
      }
      if (std::chrono::steady_clock::now() >= until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The drive has no room for the file: it said so, or it has less free than the file needs.
  bool no_room_for(const PhoneFile& file, const std::string& error) const {
    if (error == os_error_text(ENOSPC) || error == os_error_text(EDQUOT)) return true;
    const auto space = volume_space(folder_.path().string());
    return space && space->free < file.size;
  }

  // Only a file the phone itself refused gets the unlock advice.
  PhoneCopyCause download_cause(const PhoneFile& file, const DownloadFailure& failure) const {
    if (failure.gone_from_phone) return PhoneCopyCause::changed_on_phone;
    if (no_room_for(file, failure.error)) return PhoneCopyCause::drive_full;  // the helper could not save it
    if (failure.error == kPhoneStoppedSendingText) return PhoneCopyCause::stalled;
    if (failure.error == kHelperLineUnreadableText) return PhoneCopyCause::list_unknown;
    return PhoneCopyCause::refused;
  }

  bool fail_on_drive(const PhoneFile& file, const std::string& error) {
    if (error == kLeavesPhoneFolderText) return fail(file, PhoneCopyCause::leads_out, error);
    return fail(file, no_room_for(file, error) ? PhoneCopyCause::drive_full : PhoneCopyCause::other, error);
  }

  bool backup_gone() const { return backup_ && backup_->where() == BackupFolderAnchor::Where::gone; }

  // Notes the failed file and why; gives false when copying must stop: the backup drive, the phone
  // or the helper has gone (whatever the file's own error said), or the drive is full.
  bool fail(const PhoneFile& file, PhoneCopyCause cause, const std::string& error) {
    const std::string line = file.path + ": " + error;
    if (run_.errors.size() < kMaxPhoneErrorLines) run_.errors.push_back(line);
    if (cause != PhoneCopyCause::drive_gone && backup_gone()) cause = PhoneCopyCause::drive_gone;
    if (!phone_copy_stops(cause) && !helper_device(phone_.id))
      cause = helper_running() ? PhoneCopyCause::unplugged : PhoneCopyCause::helper_stopped;
    shortfall_.failed(cause, line);
    return !phone_copy_stops(cause);
  }

  const ConnectedPhone& phone_;
  SharedProgress progress_;
  PhoneFolder folder_;
  uint64_t free_;
  PhoneCopyLimits limits_;
  const BackupFolderAnchor* backup_;
  std::optional<CatalogFollower> follower_;
  PhoneRun run_;
  std::string hint_;
  std::string date_;
  PhoneCopyShortfall shortfall_;
};

// True when what exists of backup/"Phones"/{name} is made of folders that stay inside the backup.
bool phone_folder_stays_inside(const fs::path& backup_folder, const fs::path& phone_folder) {
  std::error_code error;
  const fs::path real_backup = fs::canonical(backup_folder, error);
  if (error) return true;  // the copy's own folder steps report a missing backup folder
  for (const fs::path& step : {phone_folder.parent_path(), phone_folder}) {
    struct stat st {};
    if (::lstat(step.c_str(), &st) != 0) break;
    const fs::path real = fs::canonical(step, error);
    if (error || !within_components(real, real_backup) || !fs::is_directory(real, error)) return false;
  }
  return true;
}

}  // namespace

fs::path phone_folder_of(const fs::path& backup_folder, const PhoneSetting& setting) {
  return backup_folder / kPhonesFolderName / phone_folder_name(setting.name, setting.folder);
}

std::string phone_copy_hint(const ConnectedPhone& phone) {
  if (phone.kind == "iphone") return "Unlock the " + device_word(phone) + " and tap Trust if it asks, then back up again.";
  return "Unlock the phone, swipe down from the top, tap the USB message and pick File transfer (tap Allow if it "
         "asks), then back up again.";
}

PhoneRun copy_phone_photos(const ConnectedPhone& phone, const SharedProgress& progress, const fs::path& phone_folder,
                           uint64_t free, const PhoneCopyLimits& limits, const BackupFolderAnchor* backup) {
  return PhoneCopy(phone, progress, phone_folder, free, limits, backup).run();
}

PhoneRun copy_phone_into_backup(const fs::path& backup_folder, const PhoneSetting& setting,
                                const ConnectedPhone& phone, const SharedProgress& progress,
                                const PhoneCopyLimits& limits) {
  const auto space = volume_space(backup_folder.string());
  const uint64_t free = space ? space->free : 0;
  const fs::path folder = phone_folder_of(backup_folder, setting);
  PhoneRun run;
  if (!is_plain_folder_name(folder.filename().string()) || !phone_folder_stays_inside(backup_folder, folder)) {
    run.name = phone.name;
    run.folder = path_text(folder);
    run.problem = "Nothing was copied from " + phone.name + ": its folder " + run.folder +
                  " is not a plain folder inside the backup. Remove or rename it, then back up again.";
  } else {
    // The backup folder is one name inside the destination's root.
    BackupFolderAnchor backup;
    backup.take(backup_folder.parent_path(), backup_folder);
    run = copy_phone_photos(phone, progress, folder, free, limits, &backup);
  }
  update_settings([&](Settings& settings) {
    for (PhoneSetting& stored : settings.phones) {
      if (stored.key != setting.key) continue;
      stored.last_try = now_secs();
      if (run.problem.empty()) {
        stored.last_ok = now_secs();
        stored.last = clone_phone_run(run);
      }
      break;
    }
  });
  return run;
}

PhoneRun clone_phone_run(const PhoneRun& run) { return run; }

}  // namespace qv

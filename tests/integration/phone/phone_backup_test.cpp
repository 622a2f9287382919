// The phone backup on the real camera helper program with simulated phones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "app/history.h"
#include "app/job_start_end.h"
#include "commands/overview.h"
#include "app/settings.h"
#include "common/local_time.h"
#include "fakes/engine/fuse_stick.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/engine/small_mount.h"
#include "fakes/app/command_harness.h"
#include "fakes/app/job_wait.h"
#include "fakes/app/test_home.h"
#include "fakes/common/eventually.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/phone/helper_link_fixture.h"
#include "phone/helper/connected_phones.h"
#include "phone/helper/helper_start.h"
#include "phone/job/phone_backup.h"
#include "phone/copy/phone_download.h"
#include "phone/job/phone_job.h"
#include "phone/copy/phone_partial_files.h"
#include "schedule/scheduler.h"
#include "fakes/common/build_folders.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::read_test_file;
using test::write_test_file;
namespace fs = std::filesystem;

constexpr const char* kAnnDevice =
    R"({"name":"Ann's iPhone","persistent_id":"00008030-001A","vendor_id":1452,"product_id":4776,"serial":"F2LX","product":"iPhone"})";
constexpr const char* kAnnKey = "mac-00008030-001A";

std::string content_of(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937 random(seed);
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

int64_t mtime_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

void set_mtime(const fs::path& path, int64_t mtime) {
  const timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string repeated(const std::string& text, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

std::vector<std::string> files_below(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

class PhoneBackup : public ::testing::Test {
 protected:
  PhoneBackup() {
    test::reset_helper_link();
    install_phone_backup();
    fs::create_directories(drive);
    fs::create_directories(source);
    write_test_file(source / "notes.txt", "notes");
    change_settings([](Settings&) {});
  }
  ~PhoneBackup() override { test::reset_helper_link(); }

  void change_settings(const std::function<void(Settings&)>& change) {
    ASSERT_EQ(update_settings([&](Settings& settings) {
                settings.mode = "pick";
                settings.extra = {source.string()};
                settings.dest = Dest{drive.string(), "removable", "Backup Drive", "Quorvale Backup"};
                change(settings);
              }),
              std::nullopt);
  }

  // A simulated phone: its media files first, then its description, so it is never seen half made.
  fs::path plug(const std::string& name, const char* description,
                const std::vector<std::pair<std::string, std::string>>& media, int64_t mtime = 1600000000) {
    const fs::path phone = sim / name;
    for (const auto& [path, bytes] : media) {
      write_test_file(phone / "media" / path, bytes);
      set_mtime(phone / "media" / path, mtime++);
    }
    describe(phone, description);
    return phone;
  }

  // Plugs the phone in: its description is written beside it and renamed into place, so the helper
  // never reads half of it.
  void describe(const fs::path& phone, const char* description) {
    write_test_file(sim / ".device.json", description);
    fs::rename(sim / ".device.json", phone / "device.json");
  }

  // Ann's phone with `photos` photos, a video it holds back until the test lets it go, and as many
  // photos after it in `folder_after`; its copy is started.
  fs::path start_copy_with_a_held_video(unsigned photos, const std::string& folder_after) {
    std::vector<std::pair<std::string, std::string>> media;
    for (unsigned i = 1; i <= photos; ++i) media.emplace_back("DCIM/100APPLE/IMG_" + std::to_string(1000 + i) + ".JPG", "photo");
    media.emplace_back(kHeldVideo, content_of(1u << 20, 7));
    for (unsigned i = 1; i <= photos; ++i) media.emplace_back(folder_after + "/IMG_" + std::to_string(6000 + i) + ".JPG", "photo");
    const fs::path phone = plug("ann", kAnnDevice, media);
    write_test_file(phone / "download-stalls", kHeldVideo + "\n");
    wait_for_phone(kAnnKey);
    EXPECT_TRUE(commands.call("start_phone_backup", {{"key", kAnnKey}}).ok);
    return phone;
  }
  inline static const std::string kHeldVideo = "DCIM/100APPLE/IMG_5000.MOV";

  // Waits until the helper reports the phone, and (when asked) its catalogue has arrived. No clock
  // ends the wait, so a busy machine only makes it longer: it ends with the phone, or with a helper
  // that is missing, which no wait mends (one that failed to start is started again meanwhile).
  ConnectedPhone wait_for_phone(const std::string& key, bool ready = true) {
    std::optional<ConnectedPhone> came;
    until([&] {
      auto phone = connected_phone_with_key(connected_phones(), key);
      if (phone && (!ready || phone_ready(phone->id))) came = std::move(phone);
      return came || lock_helper_link()->start_problem == kHelperMissingText;
    });
    if (!came) ADD_FAILURE() << "the phone " << key << " cannot come: " << kHelperMissingText;
    return came.value_or(ConnectedPhone{});
  }

  // The job always ends (a phone that stops sending ends it by the program's own wait), so the test
  // waits for that and no clock of its own.
  Job back_up_phone(const std::string& key = kAnnKey) {
    const auto reply = commands.call("start_phone_backup", {{"key", key}});
    EXPECT_TRUE(reply.ok) << reply.refusal();
    Job job;
    until([&] {
      change_locked(commands.state().job, [&](const Job& now) { job = now; });
      return !job.running;
    });
    return job;
  }

  // Looks again every few milliseconds until the state holds.
  static void until(const std::function<bool()>& done) {
    while (!done()) std::this_thread::sleep_for(10ms);
  }

  // A failed copy as the history keeps it: its sentence once, what it did copy and how long it
  // took; and the file backup's status in the overview does not take it for a failed backup.
  static PhoneRun expect_kept_as_failed_run(const Job& job) {
    const qv::Run run = load_history().at(0);
    EXPECT_EQ(run.kind, "phone");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.message, job.error.value_or("no error"));
    EXPECT_GT(run.seconds, 0.0);
    if (run.phones.size() != 1) {
      ADD_FAILURE() << "the run has no phone";
      return {};
    }
    const PhoneRun& phone = run.phones[0];
    EXPECT_EQ(phone.problem, run.message);
    EXPECT_EQ(run.bytes_added, phone.bytes);
    const Overview overview = build_overview();
    EXPECT_FALSE(overview.last && overview.last->kind == "phone");
    for (const Warning& warning : overview.warnings) EXPECT_NE(warning.kind, "last_failed") << warning.text;
    return phone;
  }

  static PhoneRun phone_run_of(const Job& job) {
    if (!job.result) return {};
    return phone_run_from_json((*job.result)["phone"]).value_or(PhoneRun{});
  }

  test::TestHome home;
  test::TempFolder dir{"qv-phone-backup"};
  test::PlainFolderDrives drives;
  fs::path sim = dir / "sim";
  fs::path drive = dir / "Drive";
  fs::path source = dir / "Documents";
  fs::path ann_folder = drive / "Quorvale Backup/Phones/Ann's iPhone";
  test::ScopedEnv helper_path{"QV_HELPER_PATH", test::program_folder() + "/qv-phone"};
  test::ScopedEnv sim_env{"QV_PHONE_SIM_DIR", sim.string()};
  test::ScopedEnv scale_env{"QV_PHONE_TIME_SCALE", "20"};
  test::CommandHarness commands;
};

TEST_F(PhoneBackup, CopiesEveryPhotoAndTheVideoByteForByteThenOnlyWhatChanged) {
  std::vector<std::pair<std::string, std::string>> media;
  media.emplace_back("DCIM/100APPLE/IMG_0000.MOV", content_of(100u << 20, 1));
  for (unsigned i = 1; i <= 300; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "DCIM/%03uAPPLE/IMG_%04u.JPG", 100 + i % 3, i);
    media.emplace_back(path, content_of(1000 + i * 37, i + 1));
  }
  plug("ann", kAnnDevice, media);
  wait_for_phone(kAnnKey);

  const Job first = back_up_phone();
  ASSERT_FALSE(first.error) << *first.error;
  const PhoneRun run = phone_run_of(first);
  EXPECT_EQ(run.files, 301u);
  EXPECT_EQ(run.kept, 0u);
  EXPECT_EQ(run.name, "Ann's iPhone");
  EXPECT_EQ(run.errors.size(), 0u);
  int64_t mtime = 1600000000;
  for (const auto& [path, bytes] : media) {
    ASSERT_TRUE(read_test_file(ann_folder / path) == bytes) << path;
    EXPECT_EQ(mtime_of(ann_folder / path), mtime++) << path;
  }
  EXPECT_EQ(files_below(ann_folder).size(), 301u) << "no part or temporary file is left";

  const PhoneRun second = phone_run_of(back_up_phone());
  EXPECT_EQ(second.files, 0u);
  EXPECT_EQ(second.kept, 301u);

  // The phone is plugged in again with one picture changed, and lists its files afresh.
  fs::remove(sim / "ann/device.json");
  while (connected_phone_with_key(connected_phones(), kAnnKey)) std::this_thread::sleep_for(10ms);
  write_test_file(sim / "ann/media/DCIM/101APPLE/IMG_0001.JPG", "a new picture");
  describe(sim / "ann", kAnnDevice);
  wait_for_phone(kAnnKey);
  const std::string today = date_local(now_secs());
  const PhoneRun third = phone_run_of(back_up_phone());
  EXPECT_EQ(third.files, 1u);
  EXPECT_EQ(read_test_file(ann_folder / "DCIM/101APPLE/IMG_0001.JPG"), "a new picture");
  EXPECT_TRUE(read_test_file(ann_folder / ("DCIM/101APPLE/IMG_0001 (before " + today + ").JPG")) == media[1].second);
  EXPECT_EQ(load_history().size(), 3u);
}

TEST_F(PhoneBackup, FilesThePhoneCannotGiveAreErrorLines) {
  const fs::path phone = plug("ann", kAnnDevice,
                              {{"DCIM/100APPLE/IMG_0001.JPG", "one"},
                               {"DCIM/100APPLE/IMG_0002.JPG", "two"},
                               {"DCIM/101APPLE/IMG_0003.JPG", "three"}});
  write_test_file(phone / "download-fails", "DCIM/100APPLE/IMG_0002.JPG\tThe file is busy.\nDCIM/101APPLE/IMG_0003.JPG\n");
  wait_for_phone(kAnnKey);
  const Job job = back_up_phone();
  EXPECT_EQ(job.error,
            "2 files could not be copied from Ann's iPhone. Unlock the iPhone and tap Trust if it asks, then back up again.");
  const PhoneRun run = load_history().at(0).phones.at(0);
  EXPECT_EQ(run.files, 1u);
  EXPECT_EQ(run.errors, (std::vector<std::string>{"DCIM/100APPLE/IMG_0002.JPG: The file is busy.",
                                                  "DCIM/101APPLE/IMG_0003.JPG: The file could not be read from the phone."}));
  EXPECT_EQ(files_below(ann_folder), std::vector<std::string>{"DCIM/100APPLE/IMG_0001.JPG"});
}

TEST_F(PhoneBackup, UnpluggingDuringACopyStopsItAndCountsEveryFileNotCopied) {
  // Ten photos, the video (which the phone holds back until it goes), ten more photos.
  start_copy_with_a_held_video(10, "DCIM/100APPLE");
  // Unplug once the ten photos before the video are in place.
  const auto deadline = std::chrono::steady_clock::now() + test::kPatienceLimit;
  bool downloading = false;
  while (!downloading && std::chrono::steady_clock::now() < deadline) {
    const std::vector<std::string> names = files_below(ann_folder);
    downloading = std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.ends_with(".JPG"); }) == 10;
    if (!downloading) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(downloading);
  // Unplugged: the phone's description goes; its files stay readable, as on a phone.
  fs::remove(sim / "ann/device.json");
  const auto job = test::wait_for_job_end(commands.state().job, 120s);
  ASSERT_TRUE(job);
  ASSERT_TRUE(job->error);
  EXPECT_EQ(*job->error,
            "11 files could not be copied from Ann's iPhone. It was unplugged before the copy was done. Plug it in "
            "again, then back up again; the photos already copied stay in the backup.");
  const PhoneRun run = expect_kept_as_failed_run(*job);
  EXPECT_EQ(run.files, 10u) << "the files after the video are not tried";
  EXPECT_EQ(run.bytes, 50u);
  // The video's own answer may come before the phone is seen to go; the next file's then fails too.
  EXPECT_GE(run.errors.size(), 1u);
  EXPECT_LE(run.errors.size(), 2u) << ::testing::PrintToString(run.errors);
}

TEST_F(PhoneBackup, StalledFileEndsWithItsOwnCauseAndTheCopyGoesOn) {
  const fs::path phone = plug("ann", kAnnDevice,
                              {{"DCIM/100APPLE/IMG_0001.JPG", "one"},
                               {"DCIM/100APPLE/IMG_0002.JPG", "two"},
                               {"DCIM/100APPLE/IMG_0003.JPG", "three"}});
  write_test_file(phone / "download-stalls", "DCIM/100APPLE/IMG_0002.JPG\n");
  wait_for_phone(kAnnKey);
  PhoneCopyLimits limits;
  limits.file_event_wait = 2s;  // a stall can only be seen by waiting it out
  const AppState& state = commands.state();
  ASSERT_EQ(start_phone_job(state.job, state.progress, kAnnKey, run_detached, limits), std::nullopt);
  const auto job = test::wait_for_job_end(state.job, 120s);
  ASSERT_TRUE(job && job->error);
  EXPECT_EQ(*job->error,
            "1 file could not be copied from Ann's iPhone. It stopped sending photos. Keep the iPhone unlocked with "
            "its screen on until the copy is done, then back up again.");
  const PhoneRun run = expect_kept_as_failed_run(*job);
  EXPECT_EQ(run.files, 2u);
  EXPECT_EQ(run.bytes, 8u);
  // The stalled file's copy is still under way in the helper: its temporary file goes with the next copy.
  std::vector<std::string> saved = files_below(ann_folder);
  std::erase_if(saved, [](const std::string& name) { return fs::path(name).filename().string().starts_with(".qv-phone-"); });
  EXPECT_EQ(saved, (std::vector<std::string>{"DCIM/100APPLE/IMG_0001.JPG", "DCIM/100APPLE/IMG_0003.JPG"}));
}

// The drive fills while the copy is under way (the test fills it while the copy is paused, after
// its room check): the copy stops at the first file that does not fit, as the file backup does.
TEST_F(PhoneBackup, DriveThatFillsDuringTheCopyStopsItWithItsOwnCause) {
  test::SmallMount small(drive, "300m");
  if (!small.mounted()) GTEST_SKIP() << "a small drive can only be mounted by root";
  std::vector<std::pair<std::string, std::string>> media;
  for (unsigned i = 1; i <= 30; ++i)
    media.emplace_back("DCIM/100APPLE/IMG_" + std::to_string(1000 + i) + ".JPG", content_of(1u << 20, i));
  plug("ann", kAnnDevice, media);
  wait_for_phone(kAnnKey);
  const AppState& state = commands.state();
  ASSERT_TRUE(commands.call("start_phone_backup", {{"key", kAnnKey}}).ok);
  change_locked(state.progress, [](Progress& progress) { progress.paused = true; });
  const auto deadline = std::chrono::steady_clock::now() + test::kPatienceLimit;
  for (;;) {
    Progress progress;
    change_locked(state.progress, [&](Progress& now) { progress = now; });
    if (progress.title == "Copying photos and videos from Ann's iPhone") break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the copy never got past its room check";
    std::this_thread::sleep_for(5ms);
  }
  struct statvfs space {};
  ASSERT_EQ(::statvfs(drive.c_str(), &space), 0);
  const uint64_t free = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
  const int filler = ::open((drive / "filler").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(filler, 0);
  ASSERT_EQ(::posix_fallocate(filler, 0, static_cast<off_t>(free - (512u << 10))), 0);
  ::close(filler);
  change_locked(state.progress, [](Progress& progress) { progress.paused = false; });

  const auto job = test::wait_for_job_end(state.job, 120s);
  ASSERT_TRUE(job && job->error);
  const PhoneRun run = expect_kept_as_failed_run(*job);
  EXPECT_LT(run.files, 30u);
  EXPECT_EQ(*job->error, std::to_string(30 - run.files) +
                             " files could not be copied from Ann's iPhone. The backup drive is full. Make room on it "
                             "or use a bigger drive, then back up again.");
  EXPECT_EQ(run.errors.size(), 1u) << "nothing is tried after the first file that does not fit";
}

// The backup drive is pulled out while the phone sends a video: the copy ends with the file
// backup's sentence for a drive that went, not the advice for a phone that refused, and nothing is
// written where the drive was.
TEST_F(PhoneBackup, BackupDrivePulledOutDuringACopyEndsItWithTheDrivesSentence) {
  test::SmallMount small(drive, "300m");
  if (!small.mounted()) GTEST_SKIP() << "a small drive can only be mounted by root";
  const fs::path phone = start_copy_with_a_held_video(5, "DCIM/101APPLE");
  // Pulled out once the video is under way: the photos before it are in place.
  const auto deadline = std::chrono::steady_clock::now() + test::kPatienceLimit;
  while (files_below(ann_folder / "DCIM/100APPLE").size() < 6) {  // five photos and the video's temporary file
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ::testing::PrintToString(files_below(ann_folder));
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(small.unmount_lazily());
  fs::remove(phone / "download-stalls");  // the video comes, and cannot be saved

  const auto job = test::wait_for_job_end(commands.state().job, 120s);
  ASSERT_TRUE(job && job->error);
  EXPECT_EQ(*job->error,
            "6 files could not be copied from Ann's iPhone. The backup drive was unplugged or can't be reached. Plug "
            "it in again, then back up again; the photos already copied stay in the backup.");
  const PhoneRun run = expect_kept_as_failed_run(*job);
  EXPECT_EQ(run.files, 5u);
  EXPECT_EQ(run.errors.size(), 1u) << "nothing is tried after the drive went";
  EXPECT_TRUE(fs::is_empty(drive)) << "nothing is written where the drive was";
}

TEST_F(PhoneBackup, PhoneThatHasNotAllowedAccessIsRefused) {
  const fs::path phone = plug("ann", kAnnDevice, {{"DCIM/100APPLE/IMG_0001.JPG", "one"}});
  write_test_file(phone / "needs-ok", "");
  wait_for_phone(kAnnKey, /*ready=*/false);
  EXPECT_EQ(back_up_phone().error,
            "Ann's iPhone has not allowed this PC to see its photos yet. Unlock it and tap Trust, then try again.");
  EXPECT_TRUE(load_settings().phones.empty()) << "no setting is made for a phone that was not copied";
}

TEST_F(PhoneBackup, MissingHelperIsNamedAsTheStartProblem) {
  test::MissingHelperProgram missing;
  EXPECT_TRUE(connected_phones().empty());
  EXPECT_EQ(lock_helper_link()->start_problem, kHelperMissingText);
  EXPECT_EQ(back_up_phone().error, "The phone is not plugged in any more. Plug it in and try again.");
}

TEST_F(PhoneBackup, HostileCataloguePathsWriteNothingOutsideThePhoneFolder) {
  // A helper that lists what it likes and saves whatever it is asked for.
  test::FakeHelperProgram helper(R"(printf '%s\n' '{"ev":"device","id":"EVIL","name":"Evil","vid":1452,"pid":1,"serial":"","kind":"iphone","product":"iPhone"}'
printf '%s\n' '{"ev":"catalog","id":"EVIL","files":[["../x.jpg",2,1],["DCIM/../../y.jpg",2,1],["/z.jpg",2,1],["DCIM/a\tb.jpg",2,1],["DCIM/ok.jpg",2,1]]}'
tab=$(printf '\t')
while IFS="$tab" read -r cmd id index folder name; do
  printf '%s|%s|%s\n' "$cmd" "$index" "$name" >> "$HERE/gets"
  printf 'ok' > "$folder/$name"
  printf '{"ev":"got","ok":true,"path":"%s"}\n' "$name"
done)");
  wait_for_phone("mac-EVIL");
  const Job job = back_up_phone("mac-EVIL");
  EXPECT_EQ(job.error,
            "3 files could not be copied from Evil. For example, ../x.jpg: the phone gave this file a path that is not "
            "safe to use.");
  const std::string unsafe = ": the phone gave this file a path that is not safe to use";
  EXPECT_EQ(load_history().at(0).phones.at(0).errors,
            (std::vector<std::string>{"../x.jpg" + unsafe, "DCIM/../../y.jpg" + unsafe, "/z.jpg" + unsafe}));
  EXPECT_EQ(read_test_file(helper.folder() / "gets"), "get|3|.a_b.jpg.part\nget|4|.ok.jpg.part\n")
      << "only the safe files are asked for, under names that travel";
  EXPECT_EQ(files_below(dir.path()), (std::vector<std::string>{"Documents/notes.txt",
                                                               "Drive/Quorvale Backup/.quorvale-backup-folder",
                                                               "Drive/Quorvale Backup/Phones/Evil/DCIM/a\tb.jpg",
                                                               "Drive/Quorvale Backup/Phones/Evil/DCIM/ok.jpg"}));
}

// Ann's phone with IMG_0001 to IMG_0004 (one left out) of one size; the first one's copy stalls.
class PhoneListedAnew : public PhoneBackup {
 protected:
  static std::string photo(unsigned n) { return "DCIM/100APPLE/IMG_000" + std::to_string(n) + ".JPG"; }

  fs::path plug_stalling(const std::vector<unsigned>& photos) {
    std::vector<std::pair<std::string, std::string>> media;
    for (unsigned n : photos) media.emplace_back(photo(n), content_of(5000, n));
    const fs::path phone = plug("ann", kAnnDevice, media);
    write_test_file(phone / "download-stalls", photo(1) + "\n");
    return phone;
  }

  // Starts the copy; while IMG_0001 stalls, `change` alters the phone and the phone locks and
  // unlocks, so the helper lists `listed` files anew; then the stall ends. Gives the ended job.
  Job copy_while_listed_anew(const fs::path& phone, const std::function<void()>& change, size_t listed) {
    wait_for_phone(kAnnKey);
    EXPECT_TRUE(commands.call("start_phone_backup", {{"key", kAnnKey}}).ok);
    EXPECT_TRUE(test::wait_for_link([](const HelperLink& link) { return link.download_slot.has_value(); }, test::kPatienceLimit));
    change();
    const auto ann = [](const HelperLink& link) {
      const auto found = link.devices.find("00008030-001A");
      return found == link.devices.end() ? nullptr : &found->second;
    };
    write_test_file(phone / "needs-ok", "");
    EXPECT_TRUE(test::wait_for_link([&](const HelperLink& link) { return ann(link) && ann(link)->locked; }, test::kPatienceLimit));
    fs::remove(phone / "needs-ok");
    EXPECT_TRUE(test::wait_for_link(
        [&](const HelperLink& link) {
          const HelperDevice* device = ann(link);
          return device && !device->locked && device->catalog && device->catalog->size() == listed;
        },
        test::kPatienceLimit));
    write_test_file(phone / "download-stalls", "");
    const auto job = test::wait_for_job_end(commands.state().job, 300s);
    EXPECT_TRUE(job) << "the phone job did not end";
    return job.value_or(Job{});
  }

  // Every file in Ann's folder holds the bytes of the phone's file of that name.
  void expect_each_file_is_the_phones(const fs::path& phone) {
    for (const std::string& name : files_below(ann_folder)) {
      EXPECT_TRUE(fs::exists(phone / "media" / name) && read_test_file(phone / "media" / name) == read_test_file(ann_folder / name))
          << name << " is not the phone's file of that name";
    }
  }
};

TEST_F(PhoneListedAnew, PhotoAddedWhileTheCopyWaitsGoesUnderItsOwnNameNextTime) {
  const fs::path phone = plug_stalling({1, 3, 4});
  const Job job = copy_while_listed_anew(phone, [&] { write_test_file(phone / "media" / photo(2), content_of(5000, 2)); }, 4);
  ASSERT_FALSE(job.error) << *job.error;
  const PhoneRun run = phone_run_of(job);
  EXPECT_EQ(run.files, 3u);
  EXPECT_EQ(files_below(ann_folder), (std::vector<std::string>{photo(1), photo(3), photo(4)}));
  expect_each_file_is_the_phones(phone);

  const PhoneRun next = phone_run_of(back_up_phone());
  EXPECT_EQ(next.files, 1u);
  EXPECT_EQ(next.kept, 3u);
  EXPECT_EQ(files_below(ann_folder), (std::vector<std::string>{photo(1), photo(2), photo(3), photo(4)}))
      << "no photo was kept aside as an older copy";
  expect_each_file_is_the_phones(phone);
}

TEST_F(PhoneListedAnew, PhotoDeletedWhileTheCopyWaitsIsAFailedFileAndMovesNoOther) {
  const fs::path phone = plug_stalling({1, 2, 3, 4});
  const Job job = copy_while_listed_anew(phone, [&] { fs::remove(phone / "media" / photo(2)); }, 3);
  ASSERT_TRUE(job.error);
  EXPECT_EQ(job.error->rfind("1 file could not be copied from Ann's iPhone.", 0), 0u) << *job.error;
  const PhoneRun run = load_history().at(0).phones.at(0);
  EXPECT_EQ(run.files, 3u);
  EXPECT_EQ(run.errors, std::vector<std::string>{photo(2) + ": it is no longer on the phone"});
  EXPECT_EQ(files_below(ann_folder), (std::vector<std::string>{photo(1), photo(3), photo(4)}));
  expect_each_file_is_the_phones(phone);
}

// Photos deleted or changed on an unlocked phone during the copy: their lines and the sentence
// name that, and the unlock advice, for a phone that refused, is not given.
TEST_F(PhoneListedAnew, PhotosDeletedOrChangedDuringTheCopyNameTheirOwnCause) {
  const fs::path phone = plug_stalling({1, 2, 3, 4});
  wait_for_phone(kAnnKey);
  ASSERT_TRUE(commands.call("start_phone_backup", {{"key", kAnnKey}}).ok);
  ASSERT_TRUE(test::wait_for_link([](const HelperLink& link) { return link.download_slot.has_value(); }, test::kPatienceLimit));
  fs::remove(phone / "media" / photo(2));
  write_test_file(phone / "media" / photo(3), "a new photo of another size");
  write_test_file(phone / "download-stalls", "");
  const auto job = test::wait_for_job_end(commands.state().job, 120s);
  ASSERT_TRUE(job && job->error);
  EXPECT_EQ(*job->error,
            "2 files could not be copied from Ann's iPhone. Some were deleted or changed on the iPhone while they were "
            "copied; back up again to copy the ones still on it.");
  EXPECT_EQ(load_history().at(0).phones.at(0).errors,
            (std::vector<std::string>{photo(2) + ": " + kGoneFromPhoneText,
                                      photo(3) + ": the phone sent a file of another size than its list gives (5000 "
                                                 "bytes), so it was not kept; it is copied next time"}));
  EXPECT_EQ(files_below(ann_folder), (std::vector<std::string>{photo(1), photo(4)}));
  expect_each_file_is_the_phones(phone);
}

// A list longer than one line the program reads (lowered here to 1.25 MiB from 64 MiB, so a list
// of 1.5 MB shows it) comes from the helper in pieces: the copy follows the phone's new list and
// keeps no photo with another file's bytes.
TEST_F(PhoneListedAnew, ListLongerThanALineTheProgramReadsIsFollowed) {
  lock_helper_link()->max_line_bytes = 1280u << 10;
  const fs::path phone = plug_stalling({1, 2, 3, 4});
  const std::string controls(240, '\x01');  // six bytes each, written in a line
  const auto added = [&](int i) { return "DCIM/000APPLE/" + controls + std::to_string(1000 + i) + ".JPG"; };
  const Job job = copy_while_listed_anew(
      phone,
      [&] {
        // Listed before the photos, of their size: every photo's place moves.
        for (int i = 0; i < 1000; ++i) write_test_file(phone / "media" / added(i), content_of(5000, 100 + i));
      },
      1004);
  ASSERT_TRUE(job.error);
  EXPECT_EQ(*job.error,
            "1 file could not be copied from Ann's iPhone. For example, " + photo(1) +
                ": the phone listed its files anew while this one was sent, so what came may be another file; it was "
                "not kept and is copied next time.");
  EXPECT_EQ(files_below(ann_folder), (std::vector<std::string>{photo(2), photo(3), photo(4)}));
  expect_each_file_is_the_phones(phone);

  const PhoneRun next = phone_run_of(back_up_phone());
  EXPECT_EQ(next.files, 1001u);
  EXPECT_EQ(next.kept, 3u);
  EXPECT_EQ(files_below(ann_folder).size(), 1004u);
  expect_each_file_is_the_phones(phone);
}

// A phone that locks again right after an unlock lists nothing: the photos still on it wait for it
// to share them again, and are copied then; none is said to be gone.
TEST_F(PhoneListedAnew, PhotosOfAPhoneThatLocksAgainRightAfterAnUnlockWaitForIt) {
  std::vector<std::pair<std::string, std::string>> media;
  for (unsigned n = 1; n <= 9; ++n) media.emplace_back(photo(n), content_of(5000, n));
  const fs::path phone = plug("ann", kAnnDevice, media);
  wait_for_phone(kAnnKey);
  const AppState& state = commands.state();
  ASSERT_TRUE(commands.call("start_phone_backup", {{"key", kAnnKey}}).ok);
  // Held before its first file, so no file is under way while the phone locks and unlocks.
  change_locked(state.progress, [](Progress& progress) { progress.paused = true; });
  const auto title_is = [&](const std::function<bool(const std::string&)>& test) {
    return test::eventually([&] {
      std::string title;
      change_locked(state.progress, [&](Progress& now) { title = now.title; });
      return test(title);
    });
  };
  ASSERT_TRUE(title_is([](const std::string& title) { return title == "Copying photos and videos from Ann's iPhone"; }));

  const auto ann = [](const HelperLink& link) {
    const auto found = link.devices.find("00008030-001A");
    return found == link.devices.end() ? nullptr : &found->second;
  };
  // Locked, unlocked, and locked again before the phone lists its files anew, so the helper sends
  // the empty list of a locked phone. When the second lock comes after the new list, it is done again.
  bool listed_while_locked = false;
  for (int attempt = 0; attempt < 10 && !listed_while_locked; ++attempt) {
    write_test_file(phone / "needs-ok", "");
    ASSERT_TRUE(test::wait_for_link([&](const HelperLink& link) { return ann(link) && ann(link)->locked; }, test::kPatienceLimit));
    fs::remove(phone / "needs-ok");
    ASSERT_TRUE(test::wait_for_link([&](const HelperLink& link) { return ann(link) && !ann(link)->locked; }, test::kPatienceLimit));
    const uint64_t before = lock_helper_link()->devices.at("00008030-001A").catalog_stamp;
    write_test_file(phone / "needs-ok", "");
    ASSERT_TRUE(test::wait_for_link([&](const HelperLink& link) { return ann(link) && ann(link)->catalog_stamp != before; }, test::kPatienceLimit));
    const HelperDevice now = *helper_device("00008030-001A");
    listed_while_locked = now.catalog->empty() && now.catalog_locked;
  }
  ASSERT_TRUE(listed_while_locked);

  change_locked(state.progress, [](Progress& progress) { progress.paused = false; });
  ASSERT_TRUE(title_is([](const std::string& title) { return title.starts_with("Waiting for Ann's iPhone to share its photos."); }));
  fs::remove(phone / "needs-ok");
  const auto job = test::wait_for_job_end(state.job, 120s);
  ASSERT_TRUE(job);
  ASSERT_FALSE(job->error) << *job->error;
  EXPECT_EQ(phone_run_of(*job).files, 9u);
  expect_each_file_is_the_phones(phone);
}

TEST_F(PhoneBackup, NamesThePhoneGivesBecomeNamesThatHoldInTheBackup) {
  const std::string fffd = "\xEF\xBF\xBD";  // what the helper shows for bytes that are not UTF-8
  const auto long_name = [](size_t bytes) { return std::string(bytes - 4, 'x') + ".JPG"; };
  std::string long_accents;  // 255 bytes of two-byte letters, cut where no letter may break
  for (int i = 0; i < 125; ++i) long_accents += "\xC3\xA9";
  long_accents += "x.JPG";
  std::string huge_name = "Ann\n\x1B[2J";
  for (int i = 0; i < 5000; ++i) huge_name += "\xC3\x96";  // 10 KB of Ö

  struct Case {
    const char* what;
    std::string phone_name;
    std::vector<std::pair<std::string, std::string>> media;  // paths on the phone are bytes
    std::vector<std::pair<std::string, std::string>> saved;  // the phone folder's files: name, content
  };
  const std::vector<Case> cases = {
      {"names that read alike get numbers that no other file has",
       "Twins",
       {{"DCIM/a\xFE.jpg", "first"}, {"DCIM/a\xFF.jpg", "second"}, {"DCIM/a" + fffd + " (2).jpg", "its own"}},
       {{"DCIM/a" + fffd + " (2).jpg", "its own"}, {"DCIM/a" + fffd + " (3).jpg", "second"}, {"DCIM/a" + fffd + ".jpg", "first"}}},
      {"names of 251 to 255 bytes",
       "Long",
       {{"DCIM/" + long_name(251), "251"}, {"DCIM/" + long_name(253), "253"}, {"DCIM/" + long_name(255), "255"},
        {"DCIM/" + long_accents, "accents"}},
       {{"DCIM/" + long_name(251), "251"}, {"DCIM/" + long_name(253), "253"}, {"DCIM/" + long_name(255), "255"},
        {"DCIM/" + long_accents, "accents"}}},
      {"names longer than the drive holds once the phone's bytes are read as letters",
       "Longer",
       {{"DCIM/" + std::string(100, '\xFF') + ".jpg", "300"}, {"DCIM/" + std::string(101, '\xFF') + ".jpg", "303"}},
       {{"DCIM/" + repeated(fffd, 82) + " (2).jpg", "303"}, {"DCIM/" + repeated(fffd, 83) + ".jpg", "300"}}},
      {"names with control characters, in a file or a folder",
       "Controls",
       {{"DCIM/a\x01" "b.jpg", "soh"}, {"DCIM/tab\there.jpg", "tab"}, {"DCIM/del\x7F.jpg", "del"},
        {"DCIM/line\nbreak/c\r.jpg", "cr"}},
       {{"DCIM/a\x01" "b.jpg", "soh"}, {"DCIM/del\x7F.jpg", "del"}, {"DCIM/line\nbreak/c\r.jpg", "cr"},
        {"DCIM/tab\there.jpg", "tab"}}},
      {"a phone named with 10 KB, a line feed and escape codes", huge_name, {{"DCIM/a.jpg", "a"}}, {{"DCIM/a.jpg", "a"}}},
      {"a phone named \"..\"", "..", {{"DCIM/a.jpg", "a"}}, {{"DCIM/a.jpg", "a"}}},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "row-" + std::to_string(++row);
    const std::string key = "mac-" + id;
    plug(id, nlohmann::json({{"name", c.phone_name}, {"persistent_id", id}, {"vendor_id", 1452}, {"product", "iPhone"}})
                 .dump()
                 .c_str(),
         c.media);
    wait_for_phone(key);

    // The folder the phones answer shows before the first copy is the one the copy fills.
    const auto answer = commands.call("phones");
    ASSERT_TRUE(answer.ok);
    fs::path shown;
    for (const auto& phone : answer.value)
      if (phone["key"] == key) shown = phone["folder"].get<std::string>();
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown.filename().native().size(), 255u);
    EXPECT_EQ(shown.parent_path(), drive / "Quorvale Backup/Phones");

    const Job job = back_up_phone(key);
    ASSERT_FALSE(job.error) << *job.error;
    EXPECT_EQ(phone_run_of(job).files, c.media.size());
    std::vector<std::string> names;
    for (const auto& [name, content] : c.saved) {
      names.push_back(name);
      EXPECT_EQ(read_test_file(shown / name), content) << name;
    }
    EXPECT_EQ(files_below(shown), names) << "nothing else, no partial file";
    const qv::Run recorded = load_history().at(0);
    EXPECT_LE(recorded.message.size(), 1000u);
    EXPECT_EQ(recorded.message.find_first_of("\n\x1B"), std::string::npos) << recorded.message;
    EXPECT_EQ(recorded.phones.at(0).name.find_first_of("\n\x1B"), std::string::npos);

    const PhoneRun again = phone_run_of(back_up_phone(key));
    EXPECT_EQ(again.files, 0u) << "an unchanged phone copies nothing";
    EXPECT_EQ(again.kept, c.media.size());
    EXPECT_EQ(files_below(shown), names);
    fs::remove(sim / id / "device.json");
  }
}

// Names that differ only in case are one name on a drive that ignores case (exFAT, as most USB
// sticks are): each twin is saved once under a name of its own, and an unchanged phone copies
// nothing the second time.
TEST_F(PhoneBackup, CaseTwinsOnADriveThatIgnoresCaseEachKeepTheirOwnBytes) {
  test::FuseStick stick(dir / "stick.img", drive, 320 << 20);  // room for the copy's margin
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  const std::vector<std::pair<std::string, std::string>> media = {
      {"DCIM/100APPLE/IMG_0001.JPG", content_of(5000, 1)},  {"DCIM/100APPLE/img_0001.jpg", content_of(6000, 2)},
      {"DCIM/100APPLE/IMG_0002.JPG", content_of(5000, 3)},  {"DCIM/100APPLE/img_0002.jpg", content_of(5000, 4)},
      {"DCIM/100apple/IMG_0001.JPG", content_of(7000, 5)},  {"DCIM/100apple/IMG_0010.JPG", content_of(5000, 6)}};
  // Where each lands, by the catalogue's order (the simulated phone lists its paths sorted).
  const std::map<std::string, std::string> saved_as = {
      {"DCIM/100APPLE/IMG_0001.JPG", "DCIM/100APPLE/IMG_0001.JPG"},
      {"DCIM/100APPLE/IMG_0002.JPG", "DCIM/100APPLE/IMG_0002.JPG"},
      {"DCIM/100APPLE/img_0001.jpg", "DCIM/100APPLE/img_0001 (2).jpg"},
      {"DCIM/100APPLE/img_0002.jpg", "DCIM/100APPLE/img_0002 (2).jpg"},
      {"DCIM/100apple/IMG_0001.JPG", "DCIM/100apple/IMG_0001 (3).JPG"},
      {"DCIM/100apple/IMG_0010.JPG", "DCIM/100apple/IMG_0010.JPG"}};
  plug("ann", kAnnDevice, media);
  wait_for_phone(kAnnKey);

  const Job first = back_up_phone();
  ASSERT_FALSE(first.error) << *first.error;
  EXPECT_EQ(phone_run_of(first).files, 6u);
  for (int again = 0; again < 2; ++again) {
    const Job next = back_up_phone();
    ASSERT_FALSE(next.error) << *next.error;
    EXPECT_EQ(phone_run_of(next).files, 0u) << "an unchanged phone copies nothing";
    EXPECT_EQ(phone_run_of(next).kept, 6u);
  }
  ASSERT_TRUE(stick.mount_again());
  EXPECT_EQ(files_below(ann_folder).size(), 6u) << ::testing::PrintToString(files_below(ann_folder))
                                                << ": no older copy was made, no file is left out";
  for (const auto& [path, bytes] : media)
    EXPECT_TRUE(read_test_file(ann_folder / saved_as.at(path)) == bytes) << path << " is not under its own name";
}

TEST_F(PhoneBackup, HelperThatEndsDuringACopyStopsItWithItsOwnCause) {
  // A helper that lists two files and ends when the first is asked for.
  test::FakeHelperProgram helper(R"(printf '%s\n' '{"ev":"device","id":"GONE","name":"Gone","vid":1452,"pid":1,"serial":"","kind":"iphone","product":"iPhone"}'
printf '%s\n' '{"ev":"catalog","id":"GONE","files":[["DCIM/a.jpg",2,1],["DCIM/b.jpg",2,1]]}'
read -r line
exit 0)");
  wait_for_phone("mac-GONE");
  const Job job = back_up_phone("mac-GONE");
  EXPECT_EQ(job.error,
            "2 files could not be copied from Gone. The part of Quorvale Backup that talks to phones stopped. Back up "
            "again; if it stops again, unplug the iPhone and plug it back in.");
  EXPECT_EQ(load_history().at(0).phones.at(0).errors, std::vector<std::string>{"DCIM/a.jpg: The phone helper stopped."});
}

// A line of the helper that the program cannot read (not an event, or longer than it reads) may
// have been a new list of the phone's files: the copy keeps nothing that came after it and stops.
TEST_F(PhoneBackup, HelperLineThatCannotBeReadStopsTheCopyWithItsOwnSentence) {
  for (const char* bad_line : {"printf 'not an event\\n'", "head -c 70000000 /dev/zero | tr '\\0' x; echo"}) {
    SCOPED_TRACE(bad_line);
    test::reset_helper_link();
    fs::remove_all(drive / "Quorvale Backup/Phones");
    // A helper that lists three files and says something unreadable while the second one comes.
    test::FakeHelperProgram helper(std::string(R"(printf '%s\n' '{"ev":"device","id":"ODD","name":"Odd","vid":1452,"pid":1,"serial":"","kind":"iphone","product":"iPhone"}'
printf '%s\n' '{"ev":"catalog","id":"ODD","files":[["DCIM/a.jpg",2,1],["DCIM/b.jpg",2,1],["DCIM/c.jpg",2,1]]}'
tab=$(printf '\t')
while IFS="$tab" read -r cmd id index folder name; do
  if [ "$index" = 1 ]; then )") + bad_line + R"(; fi
  printf 'ok' > "$folder/$name"
  printf '{"ev":"got","ok":true,"path":"%s"}\n' "$name"
done)");
    wait_for_phone("mac-ODD");
    const Job job = back_up_phone("mac-ODD");
    EXPECT_EQ(job.error,
              "2 files could not be copied from Odd. The list of photos that came from the iPhone could not be read, so "
              "the copy stopped. Unplug the iPhone and plug it back in, then back up again.");
    EXPECT_EQ(load_history().at(0).phones.at(0).errors, std::vector<std::string>{std::string("DCIM/b.jpg: ") + kHelperLineUnreadableText});
    std::vector<std::string> saved = files_below(drive / "Quorvale Backup/Phones/Odd");
    std::erase_if(saved, [](const std::string& name) { return is_phone_partial_name(fs::path(name).filename().string()); });
    EXPECT_EQ(saved, std::vector<std::string>{"DCIM/a.jpg"});
  }
}

// A helper whose list of a phone's files grows past what any phone holds, piece after piece and
// never whole: the program lets that list go as soon as it is too long, holds nothing of the
// pieces that still come, and a copy of the phone names why its list is not known.
TEST_F(PhoneBackup, ListLongerThanAnyPhonesIsGivenUpWhileItsPiecesStillCome) {
  // Pieces of 100,000 elements (one photo, the rest elements the program cannot read, which still
  // count in the helper's list) up to 5,000,000, then another phone, so the test knows every piece
  // before it was taken in.
  test::FakeHelperProgram helper(R"(printf '%s\n' '{"ev":"device","id":"BIG","name":"Big","vid":1452,"pid":1,"serial":"","kind":"iphone","product":"iPhone"}'
printf '%s\n' '{"ev":"catalog","id":"BIG","files":[["DCIM/a.jpg",2,1]]}'
{ yes 0 | head -n 99999 | tr '\n' ','; printf '%s' '["DCIM/b.jpg",2,1]]}'; } > "$HERE/piece"
at=0
while [ $at -lt 5000000 ]; do
  printf '{"ev":"catalog_part","id":"BIG","at":%d,"files":[' $at
  cat "$HERE/piece"
  echo
  at=$((at + 100000))
done
printf '%s\n' '{"ev":"device","id":"LAST","name":"Last","vid":1452,"pid":1,"serial":"","kind":"iphone","product":"iPhone"}'
cat > /dev/null)");
  wait_for_phone("mac-BIG");
  ASSERT_TRUE(test::wait_for_link([](const HelperLink& link) { return link.devices.count("LAST") > 0; }));
  {
    auto link = lock_helper_link();
    const HelperDevice& big = link->devices.at("BIG");
    EXPECT_EQ(big.catalog_loss, CatalogLoss::too_long);
    EXPECT_TRUE(!big.pieces || big.pieces->entries.capacity() == 0) << "pieces are still held";
    EXPECT_EQ(big.catalog->size(), 1u) << "the last list known stays to be shown";
  }
  const Job job = back_up_phone("mac-BIG");
  EXPECT_EQ(job.error,
            "Nothing was copied: Big listed more files than any phone holds, so its list of photos is not known. "
            "Unplug it and plug it back in, then back up again.");
}

TEST_F(PhoneBackup, FullBackupCopiesThePhonesThatAreOn) {
  plug("ann", kAnnDevice, {{"DCIM/100APPLE/IMG_0001.JPG", "one"}, {"DCIM/100APPLE/IMG_0002.JPG", "two"}});
  change_settings([](Settings& settings) {
    settings.phones.push_back({kAnnKey, "Ann's iPhone", "iphone", "Ann's iPhone", true, 0, 0, {}});
    settings.phones.push_back({"mac-away", "Away", "android", "Away", true, 0, 0, {}});
  });
  wait_for_phone(kAnnKey);
  ASSERT_TRUE(commands.call("start_backup").ok);
  const auto job = test::wait_for_job_end(commands.state().job, 120s);
  ASSERT_TRUE(job);
  ASSERT_FALSE(job->error) << *job->error;
  const qv::Run run = load_history().at(0);
  EXPECT_EQ(run.kind, "");
  ASSERT_EQ(run.phones.size(), 1u) << "only the phone that is plugged in";
  EXPECT_EQ(run.phones[0].files, 2u);
  EXPECT_EQ(run.phones[0].name, "Ann's iPhone");
  EXPECT_EQ(read_test_file(ann_folder / "DCIM/100APPLE/IMG_0002.JPG"), "two");
  EXPECT_EQ(read_test_file(drive / "Quorvale Backup/Documents/notes.txt"), "notes");
  EXPECT_GT(load_settings().phones.at(0).last_ok, 0);
}

TEST_F(PhoneBackup, SchedulerStartsADuePhonesJob) {
  plug("ann", kAnnDevice, {{"DCIM/100APPLE/IMG_0001.JPG", "one"}});
  change_settings([](Settings& settings) {
    settings.setup_done = true;
    settings.freq = "manual";
    settings.phones.push_back({kAnnKey, "Ann's iPhone", "iphone", "Ann's iPhone", true, 0, 0, {}});
  });
  wait_for_phone(kAnnKey);
  const AppState& state = commands.state();
  EXPECT_EQ(scheduler_round(state.job, live_scheduler_services(state.job, state.progress)), RoundOutcome::phone_started);
  const auto job = test::wait_for_job_end(state.job, 120s);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->kind, "phone");
  EXPECT_FALSE(job->error);
  EXPECT_EQ(read_test_file(ann_folder / "DCIM/100APPLE/IMG_0001.JPG"), "one");
  EXPECT_EQ(scheduler_round(state.job, live_scheduler_services(state.job, state.progress)), RoundOutcome::nothing_due)
      << "tried just now";
}

TEST_F(PhoneBackup, SetPhoneSwitchesAPluggedInPhone) {
  plug("ann", kAnnDevice, {{"DCIM/100APPLE/IMG_0001.JPG", "one"}});
  wait_for_phone(kAnnKey, /*ready=*/false);
  EXPECT_TRUE(commands.call("set_phone", {{"key", kAnnKey}, {"on", true}}).ok);
  EXPECT_EQ(load_settings().phones.at(0).folder, "Ann's iPhone");
  EXPECT_EQ(commands.call("set_phone", {{"key", "mac-gone"}, {"on", true}}).refusal(),
            "That phone is not plugged in any more.");
  EXPECT_EQ(commands.call("set_phone", {{"key", kAnnKey}}).refusal().rfind("invalid args `on` for command `set_phone`", 0), 0u);
}

}  // namespace
}  // namespace qv

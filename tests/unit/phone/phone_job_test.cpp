/*
 * Runs whole phone copy jobs against a fake phone helper, with an ordinary folder as the drive and
 * a temporary home for settings and history. The fixture saves a backup destination first, because
 * a job reads it when it runs. `start_phone_job` either returns a refusal or lets the job go on,
 * and later failures show up in the ended job's `error`. The tests therefore compare the shared
 * job state, the saved settings, the history records and the files on the drive.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/flags.h"
#include "app/history.h"
#include "app/settings.h"
#include "engine/backup_folder/anchor.h"
#include "engine/backup_folder/mark.h"
#include "engine/backup_folder/backup_folder_lock.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/engine/temp_tree.h"
#include "fakes/app/job_wait.h"
#include "fakes/app/test_home.h"
#include "fakes/common/temp_folder.h"
#include "fakes/phone/fake_helper_peer.h"
#include "phone/job/phone_job.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class PhoneJob : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(drive);
    set_dest("removable");
  }
  void set_dest(const std::string& kind) {
    // `update_settings` gives a false value when the save worked. The assertion only leaves
    // `set_dest`, but as that runs from `SetUp`, googletest then skips the test body, so no test
    // runs without its destination.
    ASSERT_FALSE(update_settings([&](Settings& settings) {
      settings.dest = Dest{drive.string(), kind, "Backup Drive", "My Backup"};
    }));
  }
  // The default key belongs to a phone added to the helper under the id "P", since keys are "mac-"
  // plus the id. If the start is refused or the wait gives nothing, the test is marked failed and
  // an empty `Job` comes back, so callers never read an empty optional.
  Job run(const std::string& key = "mac-P") {
    EXPECT_EQ(start_phone_job(state.job, state.progress, key), std::nullopt);
    auto ended = test::wait_for_job_end(state.job);
    EXPECT_TRUE(ended);
    return ended.value_or(Job{});
  }

  test::TestHome home;
  test::TempFolder dir{"qv-phone-job"};
  test::PlainFolderDrives drives;
  // `drive` and `backup` are built from the members above them, and members are initialised in
  // declaration order, so `dir`, `drive` and `backup` must keep this sequence.
  fs::path drive = dir / "Drive";
  fs::path backup = drive / "My Backup";
  test::FakeHelperPeer helper;
  AppState state = new_app_state();
};

TEST_F(PhoneJob, RefusesWhileAJobRunsOrAnUpdateInstalls) {
  {
    // The running job is set up by hand under the state's mutex. The block ends the lock before
    // `start_phone_job` is called, so the call does not run while this thread holds it.
    std::lock_guard lock(state.job->mutex);
    state.job->value.running = true;
    state.job->value.kind = "backup";
    state.progress->value.title = "Backing up";
  }
  EXPECT_EQ(start_phone_job(state.job, state.progress, "mac-P"),
            "A backup or restore is already running. Wait for it to finish, then try again.");
  // A refused start must leave the job that is running as it was, down to its kind and its
  // progress title.
  EXPECT_EQ(state.job->value.kind, "backup");
  EXPECT_EQ(state.progress->value.title, "Backing up");
  // Cleared first, so that the next refusal can only come from the update flag.
  state.job->value.running = false;

  // This flag lives outside the fixture and would outlast the test, so it is put back below. The
  // check in between is an EXPECT, which carries on after a failure and still reaches the reset.
  update_installing = true;
  EXPECT_EQ(start_phone_job(state.job, state.progress, "mac-P"),
            "Quorvale Backup is installing an update. Try again in a minute.");
  update_installing = false;
  EXPECT_FALSE(state.job->value.running);
}

TEST_F(PhoneJob, JobThatCannotGetAThreadIsNotLeftRunning) {
  // The last argument is what starts the thread; here it throws instead of running the job. The
  // exception's text ends up in the brackets of the refusal, and the same refusal is kept as the
  // job's error.
  const auto refusal = start_phone_job(state.job, state.progress, "mac-P",
                                       [](std::function<void()>) { throw std::runtime_error("no thread"); });
  EXPECT_EQ(refusal, "The phone copy could not start (no thread).");
  // If `running` stayed true, every later start would be refused as already running.
  EXPECT_FALSE(state.job->value.running);
  EXPECT_EQ(state.job->value.error, refusal);
}

TEST_F(PhoneJob, FailuresBeforeTheCopyEndTheJobWithOneRecordEach) {
  // A phone added with `{}` in place of a file list is one that has not given access yet, as the
  // Trust and Allow messages below show.
  helper.add_phone("P", "iphone", {}, "Ann");
  helper.add_phone("Q", "android", {}, "Pixel");
  // `fs::remove` deletes a folder only when it is empty, which holds here because no run has
  // written to the drive.
  fs::remove(drive);
  // "P" has not given access either, yet the error is about the drive: the destination is checked
  // before the phone.
  const Job unplugged = run();
  EXPECT_EQ(unplugged.error, "Backup Drive is not plugged in. Plug it in and click Back up this phone now again.");
  EXPECT_EQ(unplugged.folder, backup.string()) << "the failure is told of the backup folder it was for";
  fs::create_directories(drive);
  EXPECT_EQ(run("mac-gone").error, "The phone is not plugged in any more. Plug it in and try again.");
  EXPECT_EQ(run("mac-P").error, "Ann has not allowed this PC to see its photos yet. Unlock it and tap Trust, then try again.");
  EXPECT_EQ(run("mac-Q").error,
            "Pixel has not allowed this PC to see its photos yet. Unlock it and tap Allow (or pick File transfer), then "
            "try again.");
  ASSERT_FALSE(update_settings([](Settings& settings) { settings.dest.reset(); }));
  // With no destination there is no backup folder to name, so `folder` stays empty, unlike in the
  // unplugged case.
  const Job nowhere = run();
  EXPECT_EQ(nowhere.error, "Pick where the backup is kept first (Where it is kept).");
  EXPECT_EQ(nowhere.folder, "");

  const auto history = load_history();
  // Five runs were made: drive unplugged, phone gone, "P", "Q" and no destination. None got as far
  // as copying, so the records carry no phone entry and no drive label, even where a destination
  // was set.
  ASSERT_EQ(history.size(), 5u);
  for (const qv::Run& record : history) {
    EXPECT_FALSE(record.ok);
    EXPECT_EQ(record.kind, "phone");
    EXPECT_EQ(record.dest, "");
    EXPECT_TRUE(record.phones.empty());
  }
  // History is newest first, so index 0 is the run without a destination.
  EXPECT_EQ(history[0].message, "Pick where the backup is kept first (Where it is kept).");
}

TEST_F(PhoneJob, FirstCopyMakesThePhonesSettingAndRecordsOneRun) {
  helper.add_phone("P", "iphone", {{"DCIM/a.jpg", "AAA", 1}}, "Ann: iPhone");
  const Job job = run();
  // The streamed `*job.error` is evaluated only if the assertion fails, which is just when the
  // optional holds a value.
  ASSERT_FALSE(job.error) << *job.error;
  EXPECT_EQ(job.kind, "phone");
  EXPECT_EQ(job.phase, "Copying photos from Ann: iPhone");
  EXPECT_EQ(job.phone_key, "mac-P") << "the page finds the phone's card by its key; names can repeat";
  EXPECT_EQ(job.folder, backup.string());
  const auto settings = load_settings();
  ASSERT_EQ(settings.phones.size(), 1u);
  // The colon cannot stay in a folder name and becomes an underscore, while messages and the job's
  // phase keep the phone's own name.
  EXPECT_EQ(settings.phones[0].folder, "Ann_ iPhone");
  EXPECT_TRUE(settings.phones[0].on);
  EXPECT_EQ(test::read_test_file(backup / "Phones/Ann_ iPhone/DCIM/a.jpg"), "AAA");
  ASSERT_TRUE(job.result);
  EXPECT_EQ((*job.result)["folder"], (backup / "Phones/Ann_ iPhone").string());
  EXPECT_EQ((*job.result)["phone"]["files"], 1);
  EXPECT_EQ((*job.result)["phone"]["folder"], (backup / "Phones/Ann_ iPhone").string());

  // The second run finds `a.jpg` already copied. Its record, at index 0, therefore has 0 bytes
  // added and 1 file kept, while the first run's record, at index 1, has the 3 bytes of "AAA".
  const Job again = run();
  EXPECT_FALSE(again.error);
  const auto history = load_history();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_TRUE(history[0].ok);
  EXPECT_EQ(history[0].message, "Photos and videos copied from Ann: iPhone");
  EXPECT_EQ(history[0].dest, "Backup Drive") << "the label, not the root";
  EXPECT_EQ(history[0].bytes_added, 0u);
  EXPECT_EQ(history[0].phones.at(0).kept, 1u);
  EXPECT_EQ(history[1].bytes_added, 3u);
}

// Another computer's backup where the backup folder should be: no photo is written into it.
TEST_F(PhoneJob, AnotherComputersBackupFolderIsNeverWrittenInto) {
  // This phone has given access and has a file to copy, so only the mark in the backup folder can
  // stop the job.
  helper.add_phone("P", "iphone", {{"DCIM/a.jpg", "AAA", 1}}, "Ann: iPhone");
  const BackupFolderMark theirs{"5f0c2d9e8a7b41c3a6e2d1f09b8c7a65", BackupFolderOwner{"Bo's Mac", "bo", "/Users/bo", ""}};
  test::write_test_file(backup / std::string(kBackupFolderMarkName), backup_folder_mark_text(theirs));
  test::write_test_file(backup / "Documents/letter.txt", "theirs");
  EXPECT_EQ(run().error, "The folder " + backup.string() +
                             " holds the backup of another computer, \"Bo's Mac\", not this backup: another drive may "
                             "be plugged in under the same name. Pick where to keep the backup again, so that each "
                             "backup keeps to its own folder.");
  EXPECT_FALSE(fs::exists(backup / "Phones"));
}

// Another process's job holds the backup folder (here, a second hold of its lock, as another
// process's is): the copy ends before anything is written, and History keeps why.
TEST_F(PhoneJob, EndsWhileAnotherJobHoldsTheBackupFolder) {
  helper.add_phone("P", "iphone", {{"DCIM/a.jpg", "AAA", 1}}, "Ann");
  fs::create_directories(backup);
  {
    // The lock is taken through an anchor on the backup folder, so that folder has to exist first.
    // Both objects end with this block, which frees the folder for the run after it.
    BackupFolderAnchor anchor;
    ASSERT_EQ(anchor.take(drive, backup), 0);
    BackupFolderLock elsewhere;
    ASSERT_EQ(elsewhere.take(anchor), BackupFolderLock::Outcome::held);
    const std::string in_use = "The backup could not start: the backup folder " + backup.string() +
                               " is in use by another program or user of this Mac. Try again once it is done.";
    EXPECT_EQ(run().error, in_use);
    EXPECT_EQ(test::files_below(backup), std::vector<std::string>{std::string(kBackupFolderLockName)})
        << "nothing but the other job's lock";
    const auto runs = load_history();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].ok);
    EXPECT_EQ(runs[0].kind, "phone");
    EXPECT_EQ(runs[0].message, in_use);
  }
  // The same job succeeds once the lock is gone, so the refused run left nothing behind that
  // blocks the next one.
  EXPECT_FALSE(run().error);
  EXPECT_EQ(test::read_test_file(backup / "Phones/Ann/DCIM/a.jpg"), "AAA");
}

TEST_F(PhoneJob, CopyWithFailedFilesEndsWithItsProblemAndOneRecord) {
  helper.add_phone("P", "android", {{"DCIM/a.jpg", "A", 1}, {"DCIM/b.jpg", "B", 1}}, "Pixel");
  // The hook answers each file request in the helper's place: `b.jpg` fails with a reason and any
  // other file is saved as usual.
  helper.on_get = [&](const test::FakeGet& get) {
    if (get.path == "DCIM/b.jpg") return helper.fail(get, "The file is busy.");
    helper.save(get);
  };
  const Job job = run();
  const std::string problem =
      "1 file could not be copied from Pixel. Unlock the phone, swipe down from the top, tap the USB message and pick "
      "File transfer (tap Allow if it asks), then back up again.";
  // One failed file is enough to end the job with an error, even though the other file was saved.
  EXPECT_EQ(job.error, problem);
  const auto history = load_history();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_FALSE(history[0].ok);
  EXPECT_EQ(history[0].message, problem);
  // Unlike a failure before the copy, this record has a phone entry. The reason for each failed
  // file is kept there after its path, since the message only gives the count and the advice.
  ASSERT_EQ(history[0].phones.size(), 1u);
  EXPECT_EQ(history[0].phones[0].errors, std::vector<std::string>{"DCIM/b.jpg: The file is busy."});
  EXPECT_EQ(load_settings().phones.at(0).last_ok, 0) << "a run with a problem is no good copy";
  EXPECT_GT(load_settings().phones.at(0).last_try, 0);
}

}  // namespace
}  // namespace qv

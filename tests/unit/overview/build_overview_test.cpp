#include <gtest/gtest.h>

#include "app/history.h"
#include "commands/overview.h"
#include "app/settings.h"
#include "common/local_time.h"
#include "engine/scan/left_out_names.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/app/command_harness.h"
#include "fakes/app/test_home.h"
#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;

class BuildOverview : public ::testing::Test {
 protected:
  test::TestHome home;
  test::TempFolder volumes{"qv-volumes"};
  test::PlainFolderDrives drives;

  void set_dest(const std::filesystem::path& root, std::string folder = "Backup") {
    ASSERT_EQ(update_settings([&](Settings& s) { s.dest = Dest{root.string(), "removable", "Blue", folder}; }),
              std::nullopt);
  }
};

TEST_F(BuildOverview, NoDestinationGivesNullAndTheFixedParts) {
  const ojson o = overview_json(build_overview());
  std::vector<std::string> keys;
  for (const auto& [key, value] : o.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"platform", "pc", "version", "settings", "dest", "c_total", "c_free", "last",
                                            "last_ok", "warnings", "skip", "terms_needed", "terms_version", "update",
                                            "place_last_ok", "last_place_away", "last_drive_locked", "drive_locked_now", "backup_runs",
                                            "left_out"}));
  EXPECT_EQ(o["platform"], "mac");
  EXPECT_EQ(o["version"], "0.1.2");
  EXPECT_TRUE(o["dest"].is_null());
  EXPECT_TRUE(o["last"].is_null());
  EXPECT_EQ(o["skip"], (ojson{"~/Library", "**/.Trash", "**/.DS_Store", "*.tmp", "**/Quorvale Backup/Phones"}));
  EXPECT_EQ(o["terms_version"], 3);
  EXPECT_EQ(o["terms_needed"], true);
  EXPECT_EQ(o["update"].size(), 4u);
  for (const auto& w : o["warnings"]) EXPECT_NE(w["kind"], "drive_missing");
}

TEST_F(BuildOverview, ADriveThatIsNotPluggedInIsMissingFirst) {
  set_dest(volumes / "Blue");
  const Overview o = build_overview();
  ASSERT_TRUE(o.dest);
  EXPECT_FALSE(o.dest->present);
  EXPECT_EQ(o.dest->total, 0u);
  EXPECT_EQ(o.dest->folder, (volumes / "Blue" / "Backup").string());
  EXPECT_FALSE(o.dest->exists);
  ASSERT_FALSE(o.warnings.empty());
  EXPECT_EQ(o.warnings[0], (Warning{"drive_missing", "Blue is not plugged in."}));
}

TEST_F(BuildOverview, APresentDriveWithoutBackupFolderUsesNothing) {
  set_dest(volumes.path());
  Overview o = build_overview();
  ASSERT_TRUE(o.dest);
  EXPECT_TRUE(o.dest->present);
  EXPECT_GT(o.dest->total, 0u);
  EXPECT_FALSE(o.dest->exists);
  EXPECT_EQ(o.dest->used, 0u);

  EXPECT_FALSE(o.dest->used_measuring);

  // Its size is measured in the background: the overview answers before it is known.
  test::write_test_file(volumes / "Backup" / "photo.jpg", std::string(5000, 'p'));
  o = build_overview();
  EXPECT_TRUE(o.dest->exists);
  EXPECT_EQ(o.dest->used_at, 0);
  EXPECT_TRUE(o.dest->used_measuring);
  EXPECT_TRUE(test::eventually([&] { return !(o = build_overview()).dest->used_measuring; }));
  EXPECT_GE(o.dest->used, 5000u);
  EXPECT_GT(o.dest->used_at, 0);
}

TEST_F(BuildOverview, LastRunAndLastGoodRunAndTheTermsGate) {
  qv::Run good;
  good.when = now_secs() - 100;
  good.ok = true;
  good.message = "Backed up.";
  qv::Run failed = good;
  failed.when = now_secs();
  failed.ok = false;
  failed.message = "The drive was unplugged.";
  qv::Run failed_phone = failed;
  failed_phone.kind = "phone";
  failed_phone.message = "2 files could not be copied from Ann's iPhone.";
  append_history(good);
  append_history(failed);
  append_history(failed_phone);
  ASSERT_EQ(update_settings([](Settings& s) { s.terms_accepted = 2; }), std::nullopt);

  // The newest run is a failed phone copy: the files' status is the backup's own.
  Overview o = build_overview();
  ASSERT_TRUE(o.last && o.last_ok);
  EXPECT_EQ(o.last->message, "The drive was unplugged.");
  EXPECT_EQ(o.last_ok->message, "Backed up.");
  EXPECT_EQ(o.warnings.back(), (Warning{"last_failed", "The last backup did not finish: The drive was unplugged."}));
  EXPECT_TRUE(o.terms_needed);
  // What the scheduler counts for the next backup: file backups alone.
  EXPECT_EQ(overview_json(o)["backup_runs"], (ojson{{"last", failed.when}, {"last_ok", good.when}}));

  append_history(good);
  append_history(failed_phone);
  o = build_overview();
  ASSERT_TRUE(o.last);
  EXPECT_EQ(o.last->message, "Backed up.");
  EXPECT_TRUE(o.warnings.empty() || o.warnings.back().kind != "last_failed") << "a failed phone copy is no failed backup";

  ASSERT_EQ(update_settings([](Settings& s) { s.terms_accepted = 3; }), std::nullopt);
  EXPECT_FALSE(build_overview().terms_needed);
}

// A good run into another place does not protect the files of the current one.
TEST_F(BuildOverview, TheLastGoodRunOfTheCurrentPlaceIsTheNewestOneIntoItsRoot) {
  const auto good_into = [](const std::string& root, int64_t when) {
    qv::Run run;
    run.when = when;
    run.ok = true;
    run.dest = root;
    run.message = "Into " + root;
    return run;
  };
  append_history(good_into((volumes / "Blue").string(), now_secs() - 200));
  append_history(good_into((volumes / "Red").string(), now_secs() - 100));
  EXPECT_FALSE(build_overview().place_last_ok);  // no place set

  test::write_test_file(volumes / "Blue" / "Backup" / "letter.txt", "the backup's copy");
  set_dest(volumes / "Blue");
  Overview o = build_overview();
  ASSERT_TRUE(o.last_ok && o.place_last_ok);
  EXPECT_EQ(o.last_ok->message, "Into " + (volumes / "Red").string());
  EXPECT_EQ(o.place_last_ok->message, "Into " + (volumes / "Blue").string());

  set_dest(volumes / "Blue", "New folder");  // same drive, a folder not made yet
  EXPECT_FALSE(build_overview().place_last_ok);
  // Made, and marked as a backup folder, but nothing was backed up into it yet.
  test::write_test_file(volumes / "Blue" / "New folder" / ".quorvale-backup-folder", "5f0c2d9e8a7b41c3a6e2d1f09b8c7a65\n");
  EXPECT_FALSE(build_overview().place_last_ok);

  set_dest(volumes / "Green");
  o = build_overview();
  EXPECT_TRUE(o.last_ok);
  EXPECT_FALSE(o.place_last_ok);
  EXPECT_TRUE(overview_json(o)["place_last_ok"].is_null());
}

TEST_F(BuildOverview, TheCommandAnswersTheOverview) {
  test::CommandHarness commands;
  const auto reply = commands.call("overview");
  ASSERT_TRUE(reply.ok) << reply.refusal();
  EXPECT_EQ(reply.value["platform"], "mac");
  EXPECT_EQ(reply.value["settings"], settings_json(load_settings()));
}

// What the last backup into the current backup folder left out is told, the first 20 by name and
// all by count; a record of another folder, or of a folder with no good backup, tells nothing.
TEST_F(BuildOverview, NamesLeftOutOfTheCurrentBackupFolderAreTold) {
  set_dest(volumes.path());
  test::write_test_file(volumes / "Backup" / "Documents" / "a.txt", "a");
  qv::Run good;
  good.when = now_secs();
  good.ok = true;
  good.dest = volumes.path().string();
  append_history(good);
  std::vector<LeftOutName> names;
  for (int i = 0; i < 22; ++i)
    names.push_back({LeftOutWhy::name, "Documents/q" + std::to_string(i) + "?.txt", "/home/q?.txt", 1, 1, "note " + std::to_string(i)});
  names.push_back({LeftOutWhy::name, "Documents/Taxes: 2024", "/home/Taxes: 2024", 0, 63, "folder note"});
  write_left_out_names((volumes / "Backup").string(), {}, names);
  ojson told = overview_json(build_overview())["left_out"];
  EXPECT_EQ(told["count"], 23);
  EXPECT_EQ(told["files"], 22 + 63);
  ASSERT_EQ(told["names"].size(), 20u);
  EXPECT_EQ(told["names"][0], (ojson{{"source", "/home/q?.txt"}, {"note", "note 0"}}));

  write_left_out_names((volumes / "Other").string(), {}, names);
  told = overview_json(build_overview())["left_out"];
  EXPECT_EQ(told["count"], 0);
  EXPECT_EQ(told["names"], ojson::array());
}

}  // namespace
}  // namespace qv

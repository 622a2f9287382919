/*
 * Drives the phone helper as a separate process, writing tab-separated command lines to its input
 * and reading the JSON events it prints. A phone is played by a folder below a temporary
 * directory, holding a description in device.json and its files under media. A test waits for the
 * catalog event before asking for a file, because get names the file by its position in that list.
 * The events read on the way gather in helper.seen, which the tests use to check order and
 * content.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/helper/helper_process.h"
#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

using namespace qv::testing;
using namespace qv::test;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// Ten times faster: the catalogue settles in about 0.6 s instead of 6 s.
std::map<std::string, std::string> sim_env(const fs::path& sim) {
  return {{"QV_PHONE_SIM_DIR", sim.string()}, {"QV_PHONE_TIME_SCALE", "10"}};
}

TEST(QvPhone, WrongModeWritesTheUsageAndEndsWithTwo) {
  HelperProcess helper({"watsh"}, {});
  EXPECT_EQ(helper.wait_exit(kPatienceLimit), 2);
  EXPECT_EQ(helper.error_text(), "usage: qv-phone watch\n");
  EXPECT_FALSE(helper.next_event(1s)) << "nothing on standard output";
}

TEST(QvPhone, NoArgumentWatchesAndEndOfInputEndsWithZero) {
  TempFolder sim;
  HelperProcess helper({}, sim_env(sim.path()));
  // The simulated folder is empty, so no phone can match this id. The refusal still carries the
  // last field, x, as its path, and getting any answer shows that the helper watches without being
  // told a mode.
  helper.send("get\tnobody\t0\t/tmp\tx\n");
  auto got = helper.next_event(kPatienceLimit);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (json{{"ev", "got"}, {"ok", false}, {"msg", "The phone is not connected any more."}, {"path", "x"}}));
  helper.close_input();
  EXPECT_EQ(helper.wait_exit(kPatienceLimit), 0);
}

TEST(QvPhone, QuitWithMoreFieldsEndsWithZero) {
  HelperProcess helper({"watch", "ignored"}, {});
  // The input is not closed here, so the exit has to come from a command, even with an extra field
  // and a carriage return before the newline.
  helper.send("QUIT\nquit\tnow\r\n");
  EXPECT_EQ(helper.wait_exit(kPatienceLimit), 0);
  EXPECT_FALSE(helper.next_event(100ms));
}

TEST(QvPhone, FolderDeviceAppearsSendsItsCatalogueAndCopiesAFileByteForByte) {
  TempFolder sim;
  TempFolder backup;
  std::string video(3 * 1024 * 1024 + 17, '\0');
  // The shifted term changes every 512 bytes, so neighbouring blocks differ and a swapped pair
  // would show. The 17 odd bytes in the size leave a short last piece.
  for (std::size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>((i * 131) ^ (i >> 9));
  write_test_file(sim.path() / "pixel/media/DCIM/Camera/PXL_1.jpg", "photo");
  write_test_file(sim.path() / "pixel/media/DCIM/Camera/PXL_2.mp4", video);

  HelperProcess helper({"watch"}, sim_env(sim.path()));
  EXPECT_FALSE(helper.next_event(300ms)) << "no device until its description is there";
  // Written after the media, since the description is what makes the phone appear.
  write_test_file(sim.path() / "pixel/device.json",
             R"({"name":"Pixel 8","serial":"35AB","vendor_id":6353,"product_id":20193,"product":"Pixel 8"})");

  auto device = helper.wait_for("device", kPatienceLimit);
  ASSERT_TRUE(device);
  EXPECT_EQ((*device)["id"], "Pixel 8");
  EXPECT_EQ((*device)["kind"], "android");
  auto catalog = helper.wait_for("catalog", kPatienceLimit);
  ASSERT_TRUE(catalog);
  ASSERT_EQ((*catalog)["files"].size(), 2u);
  EXPECT_EQ((*catalog)["files"][1][0], "DCIM/Camera/PXL_2.mp4");
  EXPECT_EQ((*catalog)["files"][1][1], video.size());

  // Emptied so that the positions counted from the end below concern this download alone.
  helper.seen.clear();
  helper.send("get\tPixel 8\t1\t" + backup.path().string() + "\tPXL_2.mp4.part\n");
  auto got = helper.wait_for("got", kPatienceLimit);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (json{{"ev", "got"}, {"ok", true}, {"path", "PXL_2.mp4.part"}}));
  ASSERT_GE(helper.seen.size(), 2u);
  // The last progress event before the answer must already report the whole size, 3145745 bytes.
  EXPECT_EQ(helper.seen[helper.seen.size() - 2], (json{{"ev", "bytes"}, {"n", video.size()}}));
  EXPECT_EQ(read_test_file(backup.path() / "PXL_2.mp4.part"), video);

  fs::remove_all(sim.path() / "pixel");
  auto removed = helper.wait_for("removed", kPatienceLimit);
  ASSERT_TRUE(removed);
  EXPECT_EQ((*removed)["id"], "Pixel 8");

  helper.close_input();
  EXPECT_EQ(helper.wait_exit(kPatienceLimit), 0);
}

// A phone whose list written out is megabytes long (names of control characters, each six bytes
// in a line) sends it in lines of bounded size that join into the whole list.
TEST(QvPhone, LongCatalogueComesInBoundedLines) {
  TempFolder sim;
  constexpr int kFiles = 2000;
  const std::string controls(200, '\x01');
  // Starting at 10000 keeps every number five digits long, so sorting by name gives the same order
  // as counting.
  for (int i = 0; i < kFiles; ++i)
    write_test_file(sim.path() / "cam/media/DCIM" / (controls + std::to_string(10000 + i) + ".jpg"), "x");
  write_test_file(sim.path() / "cam/device.json", R"({"persistent_id":"cam"})");
  HelperProcess helper({"watch"}, sim_env(sim.path()));
  ASSERT_TRUE(helper.wait_for("catalog", kPatienceLimit));
  size_t listed = 0, lines = 0;
  for (const json& event : helper.seen) {
    if (event["ev"] != "catalog_part" && event["ev"] != "catalog") continue;
    ++lines;
    EXPECT_LE(event.dump().size() + 1, (1u << 20) + 100) << "one line of the catalogue";
    // Each part starts where the one before ended, so nothing is missing or repeated. A part
    // without "at" counts as starting at 0.
    EXPECT_EQ(event.value("at", size_t{0}), listed);
    for (const json& entry : event["files"])
      EXPECT_EQ(entry[0], "DCIM/" + controls + std::to_string(10000 + listed++) + ".jpg");
  }
  EXPECT_EQ(listed, static_cast<size_t>(kFiles));
  // Each name takes 200 * 6 + 14 = 1214 bytes, so 2000 of them pass 2.4 million, more than two
  // lines of about 1 MiB can hold.
  EXPECT_GE(lines, 3u) << "about 2.5 MB written out";
  helper.close_input();
  EXPECT_EQ(helper.wait_exit(kPatienceLimit), 0);
}

TEST(QvPhone, EndOfInputEndsWithZeroWhileADownloadHangs) {
  TempFolder sim;
  TempFolder backup;
  write_test_file(sim.path() / "cam/media/a.jpg", "a");
  write_test_file(sim.path() / "cam/download-stalls", "*\n");
  write_test_file(sim.path() / "cam/device.json", R"({"persistent_id":"cam"})");
  HelperProcess helper({"watch"}, sim_env(sim.path()));
  ASSERT_TRUE(helper.wait_for("catalog", kPatienceLimit));
  helper.send("get\tcam\t0\t" + backup.path().string() + "\ta.part\n");
  // Progress proves the download is under way before the input closes.
  ASSERT_TRUE(helper.wait_for("bytes", kPatienceLimit));
  helper.close_input();
  EXPECT_EQ(helper.wait_exit(kPatienceLimit), 0);
  EXPECT_FALSE(fs::exists(backup.path() / "a.part"));
  for (const auto& entry : fs::directory_iterator(backup.path()))
    EXPECT_TRUE(entry.path().filename().string().starts_with(".qv-phone-")) << "only the unfinished temporary file";
}

}  // namespace
}  // namespace qv

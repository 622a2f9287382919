// The real camera helper with a simulated iPhone behind it, and the fake multiplexer holding the
// iPhone's details query: the phones answer moves from waiting for the OK to ready, never waiting
// for the query, and a look counts the catalogue and the phone's folder in the backup.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/settings.h"
#include "common/local_time.h"
#include "common/task_pool.h"
#include "fakes/common/eventually.h"
#include "fakes/app/command_harness.h"
#include "fakes/app/test_home.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/iphone/fake_phone.h"
#include "fakes/phone/helper_link_fixture.h"
#include "phone/details/iphone_details.h"
#include "phone/details/iphone_serial.h"
#include "fakes/common/build_folders.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

const char* kKey = "mac-ANN1";

// The first entry of the phones answer with the key, once `ready` says so, polling the command.
std::optional<ojson> wait_for_phone(test::CommandHarness& commands, const std::function<bool(const ojson&)>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + test::kPatienceLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    test::CommandReply reply = commands.call("phones");
    if (reply.ok)
      for (const ojson& phone : reply.value)
        if (phone["key"] == kKey && ready(phone)) return phone;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

TEST(PhonesWithHelper, AnIphoneFromWaitingForItsOkToALook) {
  test::TestHome home;
  test::TempFolder sim("qv-sim");
  test::ScopedEnv sim_dir("QV_PHONE_SIM_DIR", sim.path().string());
  test::ScopedEnv time_scale("QV_PHONE_TIME_SCALE", "20");
  test::ScopedEnv helper_path("QV_HELPER_PATH", (fs::path(test::program_folder()) / "qv-phone").string());
  test::reset_helper_link();

  // The iPhone's details query is held by the multiplexer until the end of the test.
  test::FakePhone iphone;
  test::ScopedEnv socket("QV_USBMUXD_SOCKET", iphone.mux().socket_path());
  iphone.mux().stalls().stall("ListDevices");
  IphoneQueryEnvironment held = iphone_query_environment_of_build();
  held.limits.device_list.wait = 10min;
  iphone_details_cache().set_environment(held);

  Settings settings = default_settings();
  settings.dest = Dest{(home.home() / "Drive").string(), "folder", "Drive", "Backup"};
  ASSERT_FALSE(write_settings(settings));
  const fs::path on_drive = home.home() / "Drive" / "Backup" / "Phones" / "Ann's iPhone";
  test::write_test_file(on_drive / "2024" / "IMG_0001.HEIC", std::string(100, 'h'));
  test::write_test_file(on_drive / "IMG_0002.MOV.part", std::string(50, 'm'));

  const fs::path phone = sim / "ann";
  test::write_test_file(phone / "media" / "DCIM" / "100APPLE" / "IMG_0001.HEIC", std::string(1000, 'h'));
  test::write_test_file(phone / "media" / "DCIM" / "100APPLE" / "IMG_0002.MOV", std::string(2000, 'm'));
  test::write_test_file(phone / "media" / "DCIM" / ".thumbs" / "t.jpg", "t");
  test::write_test_file(phone / "needs-ok", "");
  test::write_test_file(phone / "device.json",
                        std::string(R"({"name":"Ann's iPhone","persistent_id":"ANN1","vendor_id":1452,)") +
                            R"("product_id":4776,"serial":")" + test::FakePhone::kUdid + R"(","product":"iPhone"})");

  test::CommandHarness commands;
  std::optional<ojson> waiting = wait_for_phone(commands, [](const ojson& p) { return p["state"] == "needs_ok"; });
  ASSERT_TRUE(waiting) << "the helper never reported the phone";
  EXPECT_EQ((*waiting)["name"], "Ann's iPhone");
  EXPECT_EQ((*waiting)["info"]["brand"], "apple");
  EXPECT_EQ((*waiting)["info"]["apple_service"], true);

  // While the query is held, a poll answers from what is known: it never waits for the phone.
  ASSERT_TRUE(iphone.mux().stalls().wait_until_held(1));
  const std::string serial = normalize_serial(test::FakePhone::kUdid);
  ASSERT_TRUE(iphone_details_cache().query_running(serial));
  const auto asked = std::chrono::steady_clock::now();
  test::CommandReply poll = commands.call("phones");
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(poll.ok);
  EXPECT_TRUE(iphone_details_cache().query_running(serial)) << "the poll came back before the query ended";
  EXPECT_EQ(poll.value[0]["info"]["trusted"], -1);
  EXPECT_EQ(poll.value[0]["info"]["model"], "");
  RecordProperty("phones_poll_ms_during_held_query",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

  fs::remove(phone / "needs-ok");
  std::optional<ojson> ready = wait_for_phone(commands, [](const ojson& p) { return p["state"] == "ready"; });
  ASSERT_TRUE(ready) << "the phone never became ready";
  EXPECT_EQ((*ready)["folder"], on_drive.string());

  test::CommandReply look = commands.call("phone_look", {{"key", kKey}});
  ASSERT_TRUE(look.ok) << look.refusal();
  EXPECT_EQ(look.value["look"]["files"], 2);
  EXPECT_EQ(look.value["look"]["bytes"], 3000);
  EXPECT_EQ(look.value["look"]["media"], 2);
  EXPECT_EQ(look.value["look"]["problem"], "");
  EXPECT_EQ(look.value["on_drive_files"], 2);
  EXPECT_EQ(look.value["on_drive_bytes"], 150);
  std::optional<ojson> looked = wait_for_phone(commands, [](const ojson& p) { return !p["info"]["look"].is_null(); });
  ASSERT_TRUE(looked);
  EXPECT_EQ((*looked)["info"]["look"], look.value["look"]);

  // Once the multiplexer answers, the query ends and the next poll shows the iPhone's details.
  iphone.mux().stalls().release();
  std::optional<ojson> detailed = wait_for_phone(commands, [](const ojson& p) { return p["info"]["trusted"] == 1; });
  ASSERT_TRUE(detailed);
  EXPECT_EQ((*detailed)["info"]["model"], "iPhone 15");
  EXPECT_EQ((*detailed)["info"]["os"], "iOS 17.5.1");
  EXPECT_EQ((*detailed)["info"]["connector"], "USB-C");

  iphone_details_cache().set_environment(iphone_query_environment_of_build());
  test::reset_helper_link();
}

}  // namespace
}  // namespace qv

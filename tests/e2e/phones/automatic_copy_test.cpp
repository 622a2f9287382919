// The scheduler's automatic copy of a phone, in the real program with the real qv-phone helper
// following a simulated phone.
#include <gtest/gtest.h>

#include "common/local_time.h"
#include "fakes/common/eventually.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/page/scheduled_runs.h"
#include "fakes/page/sim_phones.h"
#include "fakes/shell/app_under_test.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

const std::string kPixelKey = "mac-pixel-7";

// The phone's setting after a copy that counted three photos, recorded at `when`.
ordered_json pixel_copied_at(int64_t when) {
  return {{"key", kPixelKey}, {"name", "Pixel 7"},  {"kind", "android"},
          {"folder", "Pixel 7"}, {"on", true},        {"last_ok", when},
          {"last_try", when},    {"last", {{"name", "Pixel 7"}, {"files", 3}, {"media", 3}}}};
}

bool phone_ready(test::PageDriver& page, const std::string& key) {
  return page.js("return (await QvShell.invoke('phones', {})).some((p) => p.key === " + test::js_text(key) +
                 " && p.state === 'ready')");
}

// The phone's last copy and try were recorded while the clock ran ahead and the clock has been set
// right since: the next round copies the phone all the same, and the new copy is recorded at the
// real time, so the round after it waits again.
TEST(AutomaticPhoneCopy, ALastCopyRecordedAheadOfTheClockHoldsNoCopyBack) {
  for (const int64_t ahead_days : {1, 300}) {
    SCOPED_TRACE(std::to_string(ahead_days) + " days ahead");
    test::PageWorld world;
    const int64_t recorded = now_secs() + ahead_days * 86400;
    world.write_settings({{"freq", "manual"}, {"phones", ordered_json::array({pixel_copied_at(recorded)})}});
    test::SimPhones phones;
    phones.plug("pixel", {{"name", "Pixel 7"}, {"persistent_id", "pixel-7"}, {"vendor_id", 6353}, {"product", "Pixel 7"}},
                {{"DCIM/Camera/PXL_1.jpg", std::string(3000, 'p')}});
    test::AppUnderTest app(test::merged_env(world.env(), phones.env()));
    test::PageDriver page(app);
    ASSERT_TRUE(test::eventually([&] { return phone_ready(page, kPixelKey); }));

    EXPECT_EQ(app.run_timer("scheduler_round"), "phone_started");
    test::wait_for_no_job(page);
    EXPECT_TRUE(fs::exists(world.backup_folder() / "Phones" / "Pixel 7" / "DCIM" / "Camera" / "PXL_1.jpg"));
    const ordered_json setting = world.read_settings()["phones"][0];
    EXPECT_LE(setting["last_ok"].get<int64_t>(), now_secs());
    EXPECT_EQ(app.run_timer("scheduler_round"), "nothing_due");
    EXPECT_EQ(page.faults(), ordered_json::array());
    EXPECT_EQ(app.close(), 0);
  }
}

}  // namespace
}  // namespace qv

// The Phones screen in the real web view, following phones that the real qv-phone helper reports
// from simulated phone folders, a fake USB registry and, for an iPhone's details, a fake
// multiplexer.
#include <gtest/gtest.h>

#include "fakes/common/eventually.h"
#include "fakes/iphone/fake_phone.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/page/sim_phones.h"
#include "fakes/shell/app_under_test.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;
using test::SimPhones;
namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The card of the phone whose key is given.
std::string card(const std::string& key) { return "document.querySelector('.card.phone[data-key=" + test::js_text(key) + "]')"; }

// The selector of that card, for clicks inside it.
std::string in_card(const std::string& key) { return ".card.phone[data-key=\"" + key + "\"]"; }

std::string card_says(const std::string& key, const std::string& words) {
  return "(" + card(key) + " && " + card(key) + ".innerText.includes(" + test::js_text(words) + "))";
}

std::string badge_is(const std::string& key, const std::string& badge) {
  return "(" + card(key) + " && " + card(key) + ".querySelector('.badge.state').textContent === " + test::js_text(badge) + ")";
}

// The page shows the job it holds as if the program had answered it: for results the program
// gives only after long waits.
void show_job(PageDriver& page, const std::string& key, const ordered_json& job) {
  page.js("S.phoneJob = {key: " + test::js_text(key) + ", started: null}; S.job = " + ordered_json({{"job", job}, {"progress", ordered_json::object()}}).dump() +
          "; renderShell(); return true;");
}

const std::string kAnnKey = "mac-00008030-001A";

TEST(PhonesScreen, AnIphoneFromPluggedInToBackedUpAndNothingNewTheSecondTime) {
  PageWorld world;
  world.write_settings();
  SimPhones phones;
  test::FakePhone details;
  details.lockdown().set_value("ProductType", "iPhone13,2");  // an iPhone 12: Lightning
  test::AppUnderTest app(test::merged_env(test::merged_env(world.env(), phones.env()), {{"QV_USBMUXD_SOCKET", details.mux().socket_path()}}));
  PageDriver page(app);

  page.js("go('phones'); return true;");
  page.wait_for("document.querySelector('#nophone')");
  EXPECT_TRUE(has(page.text("#nophone"), "No phone plugged in"));
  EXPECT_TRUE(has(page.text("#nophone"), "Watching"));
  page.shot("phones/empty");

  // The first copy stalls on the first photo, so the copy is seen running for as long as the test needs.
  const std::vector<std::pair<std::string, std::string>> media = {
      {"DCIM/100APPLE/IMG_0001.JPG", std::string(4000, 'a')},
      {"DCIM/100APPLE/IMG_0002.JPG", std::string(5000, 'b')},
      {"DCIM/100APPLE/IMG_0003.MOV", std::string(6000, 'c')}};
  test::write_test_file(phones.media("ann").parent_path() / "download-stalls", "DCIM/100APPLE/IMG_0001.JPG\n");
  const ordered_json ann = {{"name", "Ann's iPhone"}, {"persistent_id", "00008030-001A"}, {"vendor_id", 1452}, {"product_id", 4776},
                            {"serial", test::FakePhone::kUdid}, {"product", "iPhone"}};
  phones.plug("ann", ann, media, true);

  page.wait_for(badge_is(kAnnKey, "Waiting for your OK"));
  std::string waiting = page.text(".card.phone");
  EXPECT_TRUE(has(waiting, "Plugged in, but the phone has not allowed this Mac to see its photos yet.")) << waiting;
  EXPECT_EQ(page.js("return document.querySelectorAll('.card.phone .fix').length"), 1);
  std::string fix = page.text(".card.phone .fix");
  EXPECT_TRUE(has(fix, "The iPhone has not allowed this Mac yet")) << fix;
  EXPECT_TRUE(has(fix, "A message pops up on the iPhone: \"Trust This Computer?\". Tap Trust.")) << fix;
  EXPECT_TRUE(has(fix, "Type your passcode")) << fix;
  std::string steps = page.text(".card.phone ol.checks");
  EXPECT_TRUE(has(steps, "See \"Do this now\".")) << steps;
  EXPECT_TRUE(has(steps, "Photos visible to this Mac\nAfter the steps above.")) << steps;
  EXPECT_EQ(page.js("return qvButton('Back up this phone now', '.card.phone').disabled"), true);
  EXPECT_TRUE(has(waiting, "Do the step above first. The button wakes up when the phone allows this Mac.")) << waiting;
  EXPECT_EQ(page.text("#nav [data-nav=phones] .badge"), "!");

  // The details the fake multiplexer gives come with a later read of the list.
  page.wait_for(card_says(kAnnKey, "iPhone 12 \u00b7 iOS 17.5.1 \u00b7 Lightning plug"));
  page.shot("phones/waiting");

  phones.set_needs_ok("ann", false);
  page.wait_for(badge_is(kAnnKey, "Ready"));
  EXPECT_EQ(page.text(".card.phone .note.thanks"),
            "Thanks. Ann's iPhone now shares its photos with this Mac. Click Back up this phone now to copy them.");
  page.wait_for(card_says(kAnnKey, "Connected: all 3 steps done"));
  EXPECT_TRUE(has(page.text(".card.phone"), "3 photos and videos (15 KB) on the iPhone.")) << page.text(".card.phone");
  page.shot("phones/ready");

  // The thanks note shows for two minutes after the phone became ready.
  for (const auto& [ago, shown] : std::vector<std::pair<int, bool>>{{90000, true}, {121000, false}}) {
    page.js("PH.justReady[" + test::js_text(kAnnKey) + "] = Date.now() - " + std::to_string(ago) + "; renderShell(); return true;");
    EXPECT_EQ(page.js("return !!document.querySelector('.card.phone .note.thanks')"), shown) << ago;
  }

  page.click("Back up this phone now", ".card.phone");
  page.wait_for("document.querySelector('.card.phone #runcard')");
  std::string copying = page.text("#runcard");
  EXPECT_TRUE(has(copying, "Keep the phone plugged in and unlocked until this is done.")) << copying;
  EXPECT_TRUE(has(copying, "This iPhone has a Lightning plug")) << copying;
  EXPECT_FALSE(page.has_button("Back up this phone now", ".card.phone"));
  page.wait_for("document.querySelector('#runcard') && document.querySelector('#runcard').innerText.includes('Now copying')");
  page.shot("phones/copying");

  // Unplugged while it copies: the copy fails with its own words and no steps for a phone that hid its photos.
  fs::remove(phones.media("ann").parent_path() / "device.json");
  page.wait_for("document.querySelector('.card.phone .note.red.result')");
  EXPECT_FALSE(has(page.text(".card.phone .note.red.result"), "What to try"));
  page.wait_for(badge_is(kAnnKey, "Not plugged in"));  // copying it turned it on, so it stays listed
  EXPECT_TRUE(page.js("return !!document.querySelector('.card.phone .note.red.result')"));

  fs::remove(phones.media("ann").parent_path() / "download-stalls");
  phones.plug("ann", ann, media);
  page.wait_for(badge_is(kAnnKey, "Ready") + " && !document.querySelector('#runcard')");
  page.click("Back up this phone now", ".card.phone");
  page.wait_for("document.querySelector('.card.phone .note.green.result')");
  std::string done = page.text(".card.phone .note.green.result");
  const fs::path folder = world.backup_folder() / "Phones" / "Ann's iPhone";
  EXPECT_TRUE(has(done, "Done. Ann's iPhone is backed up.")) << done;
  EXPECT_TRUE(has(done, "3 photos and videos copied this time (15 KB).")) << done;
  EXPECT_TRUE(has(done, "All 3 of its photos and videos are in this folder:\n" + folder.string())) << done;
  EXPECT_TRUE(page.has_button("Open the phone's folder", ".card.phone .note.result"));
  for (const auto& [path, bytes] : media) EXPECT_EQ(test::read_test_file(folder / path), bytes) << path;
  page.shot("phones/done");

  page.click("Back up this phone now", ".card.phone");
  page.wait_for("document.querySelector('.card.phone .note.green.result') && " + card_says(kAnnKey, "Nothing new since the last copy."));
  EXPECT_TRUE(has(page.text(".card.phone .note.result"), "All 3 of its photos and videos are in this folder:"));
  page.click("OK", ".card.phone .note.result");
  page.wait_for("!document.querySelector('.card.phone .note.result')");

  EXPECT_EQ(page.faults(), ordered_json::array());
}

TEST(PhonesScreen, AnAndroidPhoneThatOnlyChargesThenAllowsAndIsSwitchedOnForGood) {
  PageWorld world;
  world.write_settings();
  // A Samsung phone on USB that shares nothing: only the USB registry sees it.
  world.set_usb_listing("+-o Galaxy S23@01100000  <class IOUSBHostDevice>\n"
                        "    {\n      \"idVendor\" = 1256\n      \"USB Product Name\" = \"SAMSUNG_Android\"\n"
                        "      \"idProduct\" = 26720\n    }\n");
  SimPhones phones;
  test::AppUnderTest app(test::merged_env(world.env(), phones.env()));
  PageDriver page(app);
  const std::string usb_key = "usb:04e8:6860";

  page.js("go('phones'); return true;");
  page.wait_for(badge_is(usb_key, "Only charging"));
  std::string charging = page.text(".card.phone");
  EXPECT_TRUE(has(charging, "Plugged in, but the phone is only charging. It is not sharing its photos yet.")) << charging;
  std::string fix = page.text(".card.phone .fix");
  EXPECT_TRUE(has(fix, "Do this on the phone (Samsung Galaxy):")) << fix;
  EXPECT_TRUE(has(fix, "Switch it from Charging to \"Transferring files\"")) << fix;
  EXPECT_TRUE(has(fix, "Still waiting after half a minute?")) << fix;
  page.click("Still not working? Tips", ".card.phone .fix");
  fix = page.text(".card.phone .fix");
  EXPECT_TRUE(has(fix, "Close the Image Capture and Photos apps if they are open")) << fix;
  EXPECT_TRUE(has(fix, "Samsung phones ask again each time they are plugged in.")) << fix;
  EXPECT_FALSE(page.js("return !!document.querySelector('.card.phone input[role=switch]')"));

  // The help fold opens on the Android tab while the plugged phone is an Android phone.
  page.click("Help with phones", "#phonehelp");
  EXPECT_EQ(page.text("#phonehelp .tab.on"), "Connect an Android phone");
  EXPECT_TRUE(has(page.text("#phonehelp .tabbody"), "Switch it from Charging to \"File transfer\""));
  page.click("Questions", "#phonehelp");
  EXPECT_TRUE(has(page.text("#phonehelp .tabbody"), "Does it delete anything?"));

  // A Pixel that shares its files but waits for the user's OK; the registry's phone is no longer listed.
  const std::string pixel_key = "mac-pixel-7";
  const ordered_json pixel = {{"name", "Pixel 7"}, {"persistent_id", "pixel-7"}, {"vendor_id", 6353}, {"product_id", 20199}, {"product", "Pixel 7"}};
  phones.plug("pixel", pixel, {{"DCIM/Camera/PXL_1.jpg", std::string(3000, 'p')}}, true);
  page.wait_for(badge_is(pixel_key, "Waiting for your OK") + " && !" + card(usb_key));
  std::string steps = page.text(".card.phone ol.checks");
  EXPECT_TRUE(has(steps, "Switched to File transfer\nNot just charging: the phone shares its files with this Mac.")) << steps;
  fix = page.text(".card.phone .fix");
  EXPECT_TRUE(has(fix, "The phone is waiting for your OK:")) << fix;
  EXPECT_TRUE(has(fix, "A message asks \"Allow access to phone data?\". Tap Allow.")) << fix;
  EXPECT_TRUE(has(fix, "Still waiting after half a minute?")) << fix;

  // A copy that saw no photos lists the Android steps; another failure lists none.
  for (const auto& [error, steps_shown] : std::vector<std::pair<std::string, bool>>{
           {"Nothing was copied: Pixel 7 did not show any photos to this Mac. Unlock it.", true},
           {"The backup drive is full.", false}}) {
    show_job(page, pixel_key, {{"kind", "phone"}, {"running", false}, {"error", error}});
    std::string note = page.text(".card.phone .note.red.result");
    EXPECT_TRUE(has(note, error)) << note;
    EXPECT_EQ(has(note, "What to try"), steps_shown) << note;
    EXPECT_EQ(has(note, "Keep it unlocked"), steps_shown) << note;
  }
  page.js("S.job = null; renderShell(); return true;");

  phones.set_needs_ok("pixel", false);
  page.wait_for(badge_is(pixel_key, "Ready"));
  EXPECT_EQ(page.js("return document.querySelector('.card.phone input[role=switch]').checked"), false);
  page.js("document.querySelector('.card.phone input[role=switch]').click(); return true;");
  page.wait_for("document.querySelector('.card.phone .switch-row').innerText.includes('On. When this phone is plugged in')");
  EXPECT_EQ(page.js("return document.querySelector('.card.phone input[role=switch]').checked"), true);
  ordered_json stored = world.read_settings()["phones"];
  ASSERT_EQ(stored.size(), 1u) << stored.dump();
  EXPECT_EQ(stored[0]["key"], pixel_key);
  EXPECT_EQ(stored[0]["on"], true);

  EXPECT_EQ(page.faults(), ordered_json::array());
  page.js("location.reload(); return true;");
  page.wait_for("!window.qvWatch && document.querySelector('#body').childElementCount > 0");
  PageDriver reloaded(app);
  reloaded.js("go('phones'); return true;");
  reloaded.wait_for(badge_is(pixel_key, "Ready") + " && document.querySelector('.card.phone input[role=switch]').checked");

  // Home's scan tells the live phone, not yet copied, and its button leads here.
  reloaded.js("go('overview'); return true;");
  reloaded.wait_for("[...document.querySelectorAll('#scan .scanhead')].some((b) => b.textContent.startsWith('Phones'))");
  reloaded.js("[...document.querySelectorAll('#scan .scanhead')].find((b) => b.textContent.startsWith('Phones')).click(); return true;");
  reloaded.wait_for("qvButton('Back it up', '#scan')");
  EXPECT_TRUE(has(reloaded.text("#scan"), "Pixel 7\nPlugged in \u00b7 photos not backed up yet")) << reloaded.text("#scan");
  reloaded.click("Back it up", "#scan");
  reloaded.wait_for(card(pixel_key));
  EXPECT_EQ(reloaded.faults(), ordered_json::array());
}

TEST(PhonesScreen, AnIpadWithMarkupInItsNameReadsIpadAndShowsItsNameAsText) {
  PageWorld world;
  world.write_settings();
  SimPhones phones;
  test::AppUnderTest app(test::merged_env(world.env(), phones.env()));
  PageDriver page(app);
  const std::string name = "Bo's <img src=x onerror=\"window.qvInjected=1\"> iPad <b>Pro</b>";
  const std::string odd_photo = "DCIM/<img src=y onerror=\"window.qvInjected=2\">.JPG";
  const std::string key = "mac-ipad-1";
  test::write_test_file(phones.media("bo").parent_path() / "download-stalls", odd_photo + "\n");
  phones.plug("bo", {{"name", name}, {"persistent_id", "ipad-1"}, {"vendor_id", 1452}, {"product_id", 4779}, {"product", "iPad"}},
              {{odd_photo, "photo"}}, true);

  page.js("go('phones'); return true;");
  page.wait_for(badge_is(key, "Waiting for your OK"));
  std::string text = page.text(".card.phone");
  EXPECT_FALSE(has(text, "iPhone")) << text;
  EXPECT_TRUE(has(text, "A message pops up on the iPad: \"Trust This Computer?\". Tap Trust.")) << text;
  EXPECT_TRUE(has(text, "This Mac sees the iPad")) << text;
  EXPECT_EQ(page.text(".card.phone h2"), name);
  EXPECT_EQ(page.js("return document.querySelector('.card.phone input[role=switch]').getAttribute('aria-label')"),
            "Copy new photos from " + name + " by itself when it is plugged in");

  show_job(page, key, {{"kind", "phone"}, {"running", false}, {"error", "Nothing was copied: it did not show any photos to this Mac."}});
  text = page.text(".card.phone .note.red.result");
  EXPECT_TRUE(has(text, "Unplug it, unlock it, plug it back in\nKeep the iPad unlocked while you plug it in.")) << text;
  page.js("S.job = null; renderShell(); return true;");

  phones.set_needs_ok("bo", false);
  // Ready shows before the last step (the photo count) is done; the steps fold up only then.
  page.wait_for(badge_is(key, "Ready"));
  page.click("Show the steps", ".card.phone");
  EXPECT_TRUE(has(page.text(".card.phone ol.checks"), "1 photo or video (")) << page.text(".card.phone ol.checks");
  page.click("Where it goes", ".card.phone");
  const std::string place = (world.backup_folder() / "Phones").string() + "/Bo's _img src=x onerror=_window.qvInjected=1__ iPad _b_Pro__b_";
  EXPECT_TRUE(has(page.text(".card.phone .tabbody"), place)) << page.text(".card.phone .tabbody");

  // The copy stalls on the photo whose catalogue path holds mark-up: it shows as it is.
  page.click("Back up this phone now", ".card.phone");
  page.wait_for("document.querySelector('#runcard') && document.querySelector('#runcard').innerText.includes('Now copying')");
  EXPECT_TRUE(has(page.text("#runcard"), "Now copying: " + odd_photo.substr(5))) << page.text("#runcard");
  EXPECT_EQ(page.js("return !!document.querySelector('#main img') || document.querySelector('.card.phone h2').children.length > 0 || !!window.qvInjected"), false);
  fs::remove(phones.media("bo").parent_path() / "device.json");
  page.wait_for("!document.querySelector('#runcard')");

  EXPECT_EQ(page.faults(), ordered_json::array());
}

// Two phones: one copied because the user asked on its card, then the other by the scheduler.
// Each card shows only its own phone's copy and result; a failed copy tells its own cause and is
// no failed backup of the files; History keeps what it copied.
TEST(PhonesScreen, EachCardShowsOnlyItsOwnPhonesCopyWhoeverStartedIt) {
  PageWorld world;
  world.write_settings({{"freq", "manual"}});
  SimPhones phones;
  test::AppUnderTest app(test::merged_env(world.env(), phones.env()));
  PageDriver page(app);
  const std::string bo_key = "mac-bo-1";
  const std::string pixel_key = "mac-pixel-7";
  phones.plug("pixel", {{"name", "Pixel 7"}, {"persistent_id", "pixel-7"}, {"vendor_id", 6353}, {"product_id", 20199}, {"product", "Pixel 7"}},
              {{"DCIM/Camera/PXL_1.jpg", std::string(3000, 'p')}});
  // Bo's iPhone holds its third photo back until it is unplugged.
  test::write_test_file(phones.media("bo").parent_path() / "download-stalls", "DCIM/100APPLE/IMG_0003.JPG\n");
  phones.plug("bo", {{"name", "Bo's iPhone"}, {"persistent_id", "bo-1"}, {"vendor_id", 1452}, {"product_id", 4776}, {"product", "iPhone"}},
              {{"DCIM/100APPLE/IMG_0001.JPG", std::string(4000, 'a')},
               {"DCIM/100APPLE/IMG_0002.JPG", std::string(5000, 'b')},
               {"DCIM/100APPLE/IMG_0003.JPG", std::string(6000, 'c')}});

  // "Back it up" on the Pixel's line of Home's scan opens the Pixel's card, the second one.
  page.wait_for("[...document.querySelectorAll('#scan .scanhead')].some((b) => b.textContent.startsWith('Phones'))");
  page.js("[...document.querySelectorAll('#scan .scanhead')].find((b) => b.textContent.startsWith('Phones')).click(); return true;");
  const std::string pixel_line = "[...document.querySelectorAll('#scan .scanline')].find((l) => l.innerText.includes('Pixel 7'))";
  page.wait_for(pixel_line + " && " + pixel_line + ".querySelector('button.main') && " +
                "[...document.querySelectorAll('#scan .scanline')].some((l) => l.innerText.includes(\"Bo's iPhone\"))");
  page.js(pixel_line + ".querySelector('button.main').click(); return true;");
  page.wait_for(card(pixel_key) + " && S.screen === 'phones'");
  EXPECT_EQ(page.js("const main = document.querySelector('#main'), c = " + card(pixel_key) + ";"
                    "return Math.abs(c.getBoundingClientRect().top - main.getBoundingClientRect().top) < 2 || "
                    "main.scrollTop + main.clientHeight >= main.scrollHeight - 1"),
            true);
  EXPECT_GT(page.js("return document.querySelector('#main').scrollTop").get<double>(), 0.0);

  page.wait_for(badge_is(pixel_key, "Ready") + " && " + badge_is(bo_key, "Ready"));
  page.js(card(bo_key) + ".querySelector('input[role=switch]').click(); return true;");
  page.wait_for(card_says(bo_key, "On. When this phone is plugged in"));

  // The user's copy shows on its own card only, and is forgotten once it is cleared.
  page.click("Back up this phone now", in_card(pixel_key));
  page.wait_for(card(pixel_key) + ".querySelector('.note.green.result')");
  EXPECT_TRUE(has(page.text(in_card(pixel_key) + " .note.result"), "Done. Pixel 7 is backed up.")) << page.text(in_card(pixel_key));
  EXPECT_EQ(page.js("return !!" + card(bo_key) + ".querySelector('.note.result, #runcard')"), false);
  page.click("OK", in_card(pixel_key) + " .note.result");
  page.wait_for("!document.querySelector('.note.result')");
  EXPECT_EQ(page.js("return S.phoneJob"), nullptr);

  // The scheduler copies Bo's iPhone; the page sees it at its next overview poll.
  EXPECT_EQ(app.run_timer("scheduler_round"), "phone_started");
  page.run_page_timers();
  page.wait_for(card(bo_key) + " && " + card(bo_key) + ".querySelector('#runcard')");
  EXPECT_EQ(page.js("return !!" + card(pixel_key) + ".querySelector('#runcard, .note.result')"), false);
  EXPECT_TRUE(page.has_button("Back up this phone now", in_card(pixel_key)));

  // Unplugged only once the two photos before the held one are in the backup.
  const fs::path bo_folder = world.backup_folder() / "Phones" / "Bo's iPhone" / "DCIM" / "100APPLE";
  ASSERT_TRUE(test::eventually([&] { return fs::exists(bo_folder / "IMG_0001.JPG") && fs::exists(bo_folder / "IMG_0002.JPG"); }));
  fs::remove(phones.media("bo").parent_path() / "device.json");
  page.wait_for(card(bo_key) + " && " + card(bo_key) + ".querySelector('.note.red.result')");
  const std::string failed = page.text(in_card(bo_key) + " .note.red.result");
  const std::string sentence = "1 file could not be copied from Bo's iPhone. It was unplugged before the copy was done.";
  EXPECT_TRUE(has(failed, sentence)) << failed;
  EXPECT_FALSE(has(failed, "Trust")) << failed;
  EXPECT_EQ(page.js("return !!" + card(pixel_key) + ".querySelector('.note.result')"), false);

  // The files' backup has not run: the header does not take the phone's copy for it, and Home
  // tells the phone's sentence once.
  page.js("await refresh(); return true;");
  EXPECT_EQ(page.text("#chip"), "No backup yet");
  page.js("go('overview'); return true;");
  page.wait_for("document.querySelector('#hero')");
  EXPECT_FALSE(has(page.text("#hero"), "did not finish")) << page.text("#hero");
  EXPECT_EQ(occurrences(page.text("#main"), sentence), 1) << page.text("#main");

  // A stall of a copy the scheduler started: the note speaks of the phone that copies, an iPhone.
  page.js("go('phones'); S.job = {job: {kind: 'phone', running: true, phase: \"Copying photos from Bo's iPhone\", phone_key: 'mac-bo-1', started: 1}, "
          "progress: {title: 'Copying', done: 10, total: 100, bytes: true, moved_at: Date.now() - 30000}}; renderShell(); return true;");
  EXPECT_TRUE(has(page.text(in_card(bo_key) + " #runcard"), "Nothing has come from the iPhone for")) << page.text(in_card(bo_key));
  page.js("S.job = null; renderShell(); return true;");

  // History keeps the failed copy's facts: the two photos it copied, their bytes and its time.
  page.js("go('history'); return true;");
  page.wait_for("document.querySelector('#histcard table')");
  const std::string row = "#histcard tbody tr:first-child";
  EXPECT_EQ(occurrences(page.text(row), "could not be copied from Bo's iPhone"), 1) << page.text(row);
  EXPECT_EQ(page.text(row + " td.saved"), "2 photos and videos");
  EXPECT_EQ(page.text(row + " td.bytes"), "9 KB");
  EXPECT_NE(page.text(row + " td.took"), "");

  EXPECT_EQ(page.faults(), ordered_json::array());
}

// Every iPhone is called "iPhone" until its owner names it. A copy the scheduler starts for the
// second of two such phones shows, running and done, on that phone's card only.
TEST(PhonesScreen, TwoPhonesOfOneNameEachShowOnlyTheirOwnCopy) {
  PageWorld world;
  world.write_settings({{"freq", "manual"}});
  SimPhones phones;
  test::AppUnderTest app(test::merged_env(world.env(), phones.env()));
  PageDriver page(app);
  // Listed in the order of their ids: the scheduler's phone comes second.
  const std::string first_key = "mac-a-one", second_key = "mac-b-two";
  const auto iphone = [](const std::string& id) {
    return ordered_json{{"name", "iPhone"}, {"persistent_id", id}, {"vendor_id", 1452}, {"product_id", 4776}, {"product", "iPhone"}};
  };
  phones.plug("one", iphone("a-one"), {{"DCIM/100APPLE/IMG_0001.JPG", std::string(4000, 'a')}});
  // The second phone holds its photo back until the test lets it go, so its copy is seen running.
  test::write_test_file(phones.media("two").parent_path() / "download-stalls", "DCIM/100APPLE/IMG_0002.JPG\n");
  phones.plug("two", iphone("b-two"), {{"DCIM/100APPLE/IMG_0002.JPG", std::string(5000, 'b')}});

  page.js("go('phones'); return true;");
  page.wait_for(badge_is(first_key, "Ready") + " && " + badge_is(second_key, "Ready"));
  page.js(card(second_key) + ".querySelector('input[role=switch]').click(); return true;");
  page.wait_for(card_says(second_key, "On. When this phone is plugged in"));

  EXPECT_EQ(app.run_timer("scheduler_round"), "phone_started");
  page.run_page_timers();
  page.wait_for(card(second_key) + ".querySelector('#runcard')");
  EXPECT_EQ(page.js("return !!" + card(first_key) + ".querySelector('#runcard, .note.result')"), false);

  fs::remove(phones.media("two").parent_path() / "download-stalls");
  page.wait_for(card(second_key) + ".querySelector('.note.green.result')");
  EXPECT_TRUE(has(page.text(in_card(second_key) + " .note.result"), "Done. iPhone is backed up.")) << page.text(in_card(second_key));
  EXPECT_EQ(page.js("return !!" + card(first_key) + ".querySelector('#runcard, .note.result')"), false);
  EXPECT_TRUE(page.has_button("Back up this phone now", in_card(first_key)));
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv

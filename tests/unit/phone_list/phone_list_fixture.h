#pragma once
// A world of its own for the phone list: a home folder, no system programs but those a test adds,
// no multiplexer, and a helper link whose phones the test puts there itself (the helper program is
// missing and is not tried again).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings.h"
#include "fakes/app/test_home.h"
#include "fakes/common/fake_system_root.h"
#include "fakes/common/scoped_env.h"
#include "fakes/phone/helper_link_fixture.h"
#include "phone/helper/helper_link.h"
#include "phone/details/usb_phones.h"

namespace qv::test {

class PhoneListFixture : public ::testing::Test {
 protected:
  PhoneListFixture() : socket_("QV_USBMUXD_SOCKET", (home_.home() / "no-multiplexer").string()) {
    reset_helper_link();
    lock_helper_link()->last_start = std::chrono::steady_clock::now() + std::chrono::hours(24);
    forget_usb_phones();
  }
  ~PhoneListFixture() override { reset_helper_link(); }

  // An entry made for the far future is never fresh now, so the next list reads the registry again.
  static void forget_usb_phones() { (void)usb_phones(std::chrono::steady_clock::now() + std::chrono::hours(24 * 365)); }

  static void plug(const std::string& id, const std::string& name, const std::string& kind,
                   std::optional<std::vector<CatalogEntry>> catalog, const std::string& serial = "",
                   uint16_t vid = 0) {
    auto link = lock_helper_link();
    HelperDevice& device = link->devices[id];
    device.id = id;
    device.name = name;
    device.kind = kind;
    device.catalog = std::move(catalog);
    device.serial = serial;
    device.vid = vid;
  }

  // Settings with a destination folder inside the home folder.
  Settings with_destination() const {
    Settings settings = default_settings();
    settings.dest = Dest{(home_.home() / "Drive").string(), "folder", "Drive", "Backup"};
    return settings;
  }

  TestHome home_;
  FakeSystemRoot system_;
  MissingHelperProgram helper_;
  ScopedEnv socket_;
};

}  // namespace qv::test

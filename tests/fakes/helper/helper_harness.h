#pragma once
// The camera helper on the in-process simulated backend and a manual clock, with every event line kept.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/helper/manual_clock.h"
#include "helper/helper.h"
#include "helper/sim/sim_camera.h"
#include "helper/sim/sim_device_browser.h"

namespace qv::testing {

using namespace std::chrono_literals;

// Facts of a USB camera with the given persistent id.
DeviceFacts usb_phone_facts(const std::string& persistent_id, const std::string& name = "Phone");

class HelperHarness {
 public:
  HelperHarness();
  ~HelperHarness();

  std::shared_ptr<SimCamera> make_camera(const DeviceFacts& facts);
  void advance(ClockSpan span);
  // Runs one command line on the main thread, as the reading thread would hand it over.
  void send(const std::string& line);
  // Every event written so far, parsed; each line is checked to be one compact object and one line feed.
  std::vector<nlohmann::json> events() const;
  // The values of "ev", in order.
  std::vector<std::string> event_names() const;
  // Forgets the events so far.
  void clear_events() { lines_.clear(); }

  ManualClock clock;
  RunLoop loop{clock};
  SimDeviceBrowser browser{loop};
  std::shared_ptr<Helper> helper;
  bool quit_called = false;

 private:
  std::vector<std::string> lines_;
};

}  // namespace qv::testing

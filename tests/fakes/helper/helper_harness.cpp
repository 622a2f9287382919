/*
 * Wires a helper to a simulated browser, a loop and a manual clock, and collects the lines it
 * writes. Each call runs the loop until idle, so what a command caused without waiting on a timer
 * is in `lines_` when `send` returns; later timers need `advance`.
 */
#include "fakes/helper/helper_harness.h"

#include <gtest/gtest.h>

namespace qv::testing {

DeviceFacts usb_phone_facts(const std::string& persistent_id, const std::string& name) {
  DeviceFacts facts;
  facts.persistent_id = persistent_id;
  facts.name = name;
  facts.usb_vendor_id = 0x18D1;
  facts.usb_product_id = 0x4EE1;
  facts.transport_type = kUsbTransport;
  return facts;
}

HelperHarness::HelperHarness() {
  helper = Helper::create(
      loop, browser, [this](const std::string& line) { lines_.push_back(line); },
      [this] { quit_called = true; });
  helper->start();
  loop.run_until_idle();
}

HelperHarness::~HelperHarness() {
  // The helper goes first, so queued callbacks find no delegate.
  helper.reset();
}

std::shared_ptr<SimCamera> HelperHarness::make_camera(const DeviceFacts& facts) {
  return std::make_shared<SimCamera>(loop, facts);
}

// The full name is needed, as the member hides the free function.
void HelperHarness::advance(ClockSpan span) { qv::testing::advance(loop, clock, span); }

void HelperHarness::send(const std::string& line) {
  loop.post([this, line] { helper->command(line); });
  loop.run_until_idle();
}

// The one line feed must be the last character. Dumping the parsed object again must give the same
// text, which rules out extra spaces and also keys out of sorted order.
std::vector<nlohmann::json> HelperHarness::events() const {
  std::vector<nlohmann::json> parsed;
  for (const std::string& line : lines_) {
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    nlohmann::json event = nlohmann::json::parse(line);
    EXPECT_TRUE(event.is_object()) << line;
    EXPECT_EQ(event.dump() + "\n", line) << "not compact";
    parsed.push_back(std::move(event));
  }
  return parsed;
}

// An event without "ev" shows up as an empty name.
std::vector<std::string> HelperHarness::event_names() const {
  std::vector<std::string> names;
  for (const auto& event : events()) names.push_back(event.value("ev", ""));
  return names;
}

}  // namespace qv::testing

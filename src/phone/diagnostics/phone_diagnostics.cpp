/*
 * Puts the phone report together as plain text. The first half makes sure the helper is started,
 * then writes its state, its devices and the phones on the USB bus; phone_report adds the Apple
 * half after it. The Apple half runs after phone_diagnostics has returned and given up the helper
 * lock, so its slow questions to phones do not hold up other users of the link.
 */
#include "phone/diagnostics/phone_diagnostics.h"

#include <cstdio>
#include <exception>

#include "phone/diagnostics/apple_service_report.h"
#include "phone/helper/helper_link.h"
#include "phone/helper/helper_start.h"
#include "phone/details/multiplexer_probe.h"
#include "phone/details/phone_text.h"
#include "phone/details/usb_phones.h"

namespace qv {

namespace {

std::string hex4(uint16_t value) {
  char text[8];
  // Zero-padded lower case: 0x5AC gives "05ac". Four digits and the end mark fit the buffer.
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

std::string device_line(const HelperDevice& device) {
  // Tells a phone without a catalogue yet from one whose catalogue is empty, which shows 0.
  const std::string files = device.catalog ? std::to_string(device.catalog->size()) : "not listed yet";
  return "- " + phone_text(device.name) + " (" + phone_text(device.kind) + "), vendor " + hex4(device.vid) +
         ", serial " + phone_text(device.serial) + ", files " + files + ", looking " +
         (device.looking ? "true" : "false") + ", locked " + (device.locked ? "true" : "false") + "\n";
}

}  // namespace

std::string phone_diagnostics() {
  // Comes before the lock, so the start does not run while this function holds it.
  ensure_helper_running();
  HelperLinkGuard link = lock_helper_link();
  std::string out = std::string("Quorvale Backup ") + QV_VERSION + " phone report (Mac)\n";
  if (!link->start_problem.empty()) out += "Problem: " + link->start_problem + "\n";
  out += std::string("Phone helper: ") + (link->helper_stdin ? "running" : "not running") + "\n";
  for (const auto& [id, device] : link->devices) out += device_line(device);
  for (const UsbPhone& phone : usb_phones()) out += "USB phone: " + hex4(phone.vid) + ":" + hex4(phone.pid) + "\n";
  return out;
}

std::string phone_report(const PhoneStepLimits& limits) {
  std::string report;
  try {
    report = phone_diagnostics();
  } catch (const std::exception&) {
    report.clear();
  }
  return report + apple_service_report(usbmuxd_running(), limits);
}

}  // namespace qv

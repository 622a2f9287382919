/*
 * Gathers an iPhone's details in a chain of time-limited steps: find it in the device list, try
 * its pairing record, then ask lockdown for its values. A phone that is not listed ends the chain
 * early, but a missing pairing record does not. Failed steps leave their fields at the defaults,
 * and the result is stamped with the time in either case.
 */
#include "phone/details/iphone_query.h"

#include <variant>
#include <vector>

#include "iphone/pairing_record.h"
#include "phone/details/iphone_model.h"
#include "phone/details/iphone_serial.h"
#include "phone/details/phone_text.h"

namespace qv {

namespace {

// The first USB device whose serial, normalised, is the one asked for.
const MuxDevice* listed_usb_device(const std::vector<MuxDevice>& devices, const std::string& serial) {
  // The multiplexer can list the same phone over the network as well, so the connection type is
  // tested along with the serial. The returned pointer is into the caller's vector and lasts only
  // as long as that does.
  for (const MuxDevice& device : devices)
    if (std::holds_alternative<MuxConnectionUsb>(device.connection) && normalize_serial(device.udid) == serial)
      return &device;
  return nullptr;
}

// A text value is kept (made safe to show), any other type empties the field; no answer leaves it.
void read_text_value(LockdownClient& client, const std::string& key, const StepLimit& limit, std::string& field) {
  TimedStep<PlistValue> value = lockdown_get_value_timed(client, key, limit);
  // Returning here is what keeps the field's earlier value when the phone gave no answer.
  if (!value.ok()) return;
  const std::string* text = value.value->get_if<std::string>();
  field = text != nullptr ? phone_text(*text) : std::string();
}

void ask_values(IphoneDetails& details, const MuxDevice& device, const MuxAddress& address,
                const PhoneStepLimits& limits) {
  std::unique_ptr<DeviceLink> link = phone_link_for(device, address);
  TimedStep<LockdownClient> lockdown = lockdown_connect_timed(*link, limits.lockdown);
  if (!lockdown.ok()) return;
  // The questions share one connection. If one runs out of time the connection is closed, so those
  // after it fail at once instead of each waiting out its limit.
  read_text_value(*lockdown.value, "ProductType", limits.value, details.model_code);
  read_text_value(*lockdown.value, "ProductVersion", limits.value, details.os_version);
  // The name is asked for as well, and not kept.
  (void)lockdown_get_value_timed(*lockdown.value, "DeviceName", limits.value);
}

}  // namespace

IphoneDetails query_iphone(const std::string& serial, const MuxAddress& address, const PhoneStepLimits& limits,
                           const std::function<int64_t()>& now) {
  IphoneDetails details;
  TimedStep<std::vector<MuxDevice>> devices =
      time_limited<std::vector<MuxDevice>>(limits.device_list, [&] { return list_mux_devices(address); });
  const MuxDevice* device = devices.ok() ? listed_usb_device(*devices.value, serial) : nullptr;
  if (device != nullptr) {
    details.reached = true;
    // Only whether the record could be read matters; its contents are dropped here.
    details.trusted =
        time_limited<PairingRecord>(limits.pair_record, [&] { return read_pair_record_at(address, device->udid); })
            .ok();
    ask_values(details, *device, address, limits);
  }
  details.model = iphone_model_name(details.model_code);
  // Taken after all the steps, so the time spent waiting does not count against the details'
  // freshness.
  details.queried_at = now();
  return details;
}

}  // namespace qv

/*
 * Wraps the exchanges with the multiplexer and lockdown so that each can run under a time limit
 * and report its failure in one form. The listing and pairing-record calls set no limit themselves
 * and rely on the caller to run them inside time_limited; the two lockdown calls bring their own.
 */
#include "phone/details/timed_steps.h"

#include "iphone/pairing_record.h"

namespace qv {

std::string no_answer_text(int seconds) { return "no answer in " + std::to_string(seconds) + " seconds"; }

namespace timed_detail {

void describe_failure(const DeviceError& error, const StepLimit& limit, bool& timed_out, std::string& failure,
                      bool& connection_broken) {
  // A layer above the socket (TLS) may report the time running out in words of its own.
  const std::optional<IoClock::time_point> deadline = current_io_deadline();
  // The deadline is the calling thread's, so this must run while the step's ScopedIoDeadline is
  // still alive, as it is in time_limited.
  timed_out = device_error_timed_out(error) || (deadline && IoClock::now() >= *deadline);
  failure = timed_out ? no_answer_text(limit.seconds) : device_error_text(error);
  // Other kinds of error leave the connection marked as usable, so one refused value does not
  // prevent the next question.
  connection_broken = timed_out || error.kind() == DeviceErrorKind::Socket || error.kind() == DeviceErrorKind::Tls;
}

}  // namespace timed_detail

std::unique_ptr<DeviceLink> phone_link_for(const MuxDevice& device, const MuxAddress& address) {
  return device_link_for(device, address, kPhoneLinkLabel);
}

DeviceResult<std::vector<MuxDevice>> list_mux_devices(const MuxAddress& address) {
  DeviceResult<MuxConnection> mux = mux_connect_to(address, 0);
  if (!mux) return mux.take_error();
  return mux_list_devices(mux.value());
}

DeviceResult<PairingRecord> read_pair_record_at(const MuxAddress& address, const std::string& udid) {
  // The connection is local to the call, so a step that fails here leaves no half-read stream to a
  // later one.
  DeviceResult<MuxConnection> mux = mux_connect_to(address, 0);
  if (!mux) return mux.take_error();
  return mux_read_pair_record(mux.value(), udid);
}

TimedStep<LockdownClient> lockdown_connect_timed(const DeviceLink& link, const StepLimit& limit) {
  return time_limited<LockdownClient>(limit, [&] { return lockdown_connect(link); });
}

TimedStep<PlistValue> lockdown_get_value_timed(LockdownClient& client, const std::string& key,
                                               const StepLimit& limit) {
  TimedStep<PlistValue> step =
      time_limited<PlistValue>(limit, [&] { return lockdown_get_value(client, key, std::nullopt); });
  // Must come before the client is used again, or a late reply could be read as the next key's
  // value.
  close_if_broken(client.connection, step);
  return step;
}

}  // namespace qv

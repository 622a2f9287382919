#pragma once
// The protocol steps with an iPhone, each under its own time limit in whole seconds. When a limit
// passes the step is dropped, and with it its connection: a reply that comes late would otherwise be
// read as the answer to the next question.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "iphone/device_link.h"
#include "iphone/device_result.h"
#include "iphone/io_deadline.h"
#include "iphone/lockdown_client.h"
#include "iphone/multiplexer_client.h"
#include "iphone/plist_value.h"

namespace qv {

// One step's limit: the seconds its failure text names, and how long it really waits (as long,
// unless a test shortens it).
struct StepLimit {
  int seconds = 0;
  std::chrono::milliseconds wait{0};

  constexpr StepLimit(int whole_seconds) : seconds(whole_seconds), wait(std::chrono::seconds(whole_seconds)) {}
};

// The limits of the iPhone details query and of the phone report, step by step.
struct PhoneStepLimits {
  StepLimit device_list{5};
  StepLimit pair_record{5};
  StepLimit lockdown{8};
  StepLimit value{5};  // each value asked of lockdown
  StepLimit file_service{15};
  StepLimit storage{5};
  StepLimit root_listing{5};
  StepLimit camera_listing{10};  // "/DCIM"
  StepLimit folder_listing{20};  // each folder inside it
  // No camera folder is asked for once this much time has gone into the folders of one phone.
  std::chrono::milliseconds camera_folders_budget{std::chrono::seconds(300)};
};

// What a timed step gave: its value, or why not.
template <class T>
struct TimedStep {
  std::optional<T> value;
  bool timed_out = false;
  // The error's display text, or "no answer in {} seconds"; empty on success.
  std::string failure;
  // Its connection can no longer be framed: the time ran out or the stream broke mid-exchange.
  bool connection_broken = false;

  bool ok() const { return value.has_value(); }
};

// Closes a connection that a failed step left unframed, so that later steps on it fail at once.
template <class T>
void close_if_broken(DeviceConnection& connection, const TimedStep<T>& step) {
  if (step.connection_broken) connection.stream.reset();
}

// "no answer in {} seconds".
std::string no_answer_text(int seconds);

namespace timed_detail {
// Fills the failure fields for an error that ended a step run under the thread's current deadline.
void describe_failure(const DeviceError& error, const StepLimit& limit, bool& timed_out, std::string& failure,
                      bool& connection_broken);
}  // namespace timed_detail

// Runs the step (a callable giving a DeviceResult<T>) with the thread's I/O bounded by the limit.
template <class T, class Step>
TimedStep<T> time_limited(const StepLimit& limit, Step&& step) {
  ScopedIoDeadline deadline(limit.wait);
  DeviceResult<T> result = std::forward<Step>(step)();
  TimedStep<T> outcome;
  if (result) {
    outcome.value = std::move(result).value();
  } else {
    timed_detail::describe_failure(result.error(), limit, outcome.timed_out, outcome.failure,
                                   outcome.connection_broken);
  }
  return outcome;
}

// The label this program gives the phone's services.
inline constexpr const char* kPhoneLinkLabel = "quorvale-backup";

// The link to one listed device through the multiplexer at that address.
std::unique_ptr<DeviceLink> phone_link_for(const MuxDevice& device, const MuxAddress& address);

// A new multiplexer connection and its device list.
DeviceResult<std::vector<MuxDevice>> list_mux_devices(const MuxAddress& address);
// A new multiplexer connection and the device's pairing record (read, parsed, then dropped by callers).
DeviceResult<PairingRecord> read_pair_record_at(const MuxAddress& address, const std::string& udid);

TimedStep<LockdownClient> lockdown_connect_timed(const DeviceLink& link, const StepLimit& limit);
// A value without a domain; a broken connection is closed, so later questions fail at once.
TimedStep<PlistValue> lockdown_get_value_timed(LockdownClient& client, const std::string& key,
                                               const StepLimit& limit);

}  // namespace qv

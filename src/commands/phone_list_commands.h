#pragma once
// The bodies of the commands that follow the phones: `phones`, `phone_look` and `phone_report`,
// and the phone list that the PC report reads. Each runs on the task pool and never waits on a phone
// for longer than one step's limit.
#include <vector>

#include "app/app_state.h"
#include "commands/command.h"
#include "phone/look/phones_answer.h"
#include "report/report_phones.h"

namespace qv {

inline constexpr const char* kLookWhileCopying = "A copy is running. The phone's details show when it is done.";

// The phones answer; an empty list when building it fails.
Outcome phones_command();
// A fresh look at the phone, refused while any job runs or when the phone is not plugged in.
Outcome phone_look_command(AppState& state, const std::string& key);
// The report text as a JSON string; never refused.
Outcome phone_report_command();

std::vector<ReportPhone> report_phones_of(const std::vector<PhoneStatus>& phones);
// Start-up: the PC report lists the live phones.
void install_phone_report_source();

}  // namespace qv

/*
 * Answers the phone commands and feeds the phone list to the PC report. The phones command and the
 * report both draw on list_phones; the report's list is mapped to ReportPhone first.
 */
#include "commands/phone_list_commands.h"

#include <exception>
#include <mutex>

#include "phone/diagnostics/phone_diagnostics.h"
#include "phone/look/phone_look.h"

namespace qv {

Outcome phones_command() {
  try {
    return Outcome::answer(phones_json(list_phones()));
  } catch (const std::exception&) {
    return Outcome::answer(nlohmann::ordered_json::array());
  }
}

Outcome phone_look_command(AppState& state, const std::string& key) {
  {
    std::lock_guard hold(state.job->mutex);
    if (state.job->value.running) return Outcome::refusal(kLookWhileCopying);
  }
  // The job lock is released by now, so a slow look does not hold up job_status or another user of
  // that lock.
  std::variant<PhoneInfo, std::string> looked = look_phone(key);
  if (const std::string* refusal = std::get_if<std::string>(&looked)) return Outcome::refusal(*refusal);
  return Outcome::answer(phone_info_json(std::get<PhoneInfo>(looked)));
}

Outcome phone_report_command() { return Outcome::answer(phone_report()); }

std::vector<ReportPhone> report_phones_of(const std::vector<PhoneStatus>& phones) {
  std::vector<ReportPhone> listed;
  listed.reserve(phones.size());
  for (const PhoneStatus& phone : phones)
    listed.push_back({phone.key, phone.name, phone.kind, phone.state, phone.on, phone.last_ok, phone.folder, phone.last});
  return listed;
}

void install_phone_report_source() {
  // Passes a function, not a list: the phones are listed when it is called, not at start-up.
  set_report_phone_source([] { return report_phones_of(list_phones()); });
}

}  // namespace qv

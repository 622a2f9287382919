#pragma once
// The phones the report lists. The phone backup installs the source of its live phone list at
// start-up; until then (and in programs without it) there is no phone.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/settings.h"

namespace qv {

// What the report needs of one phone of the live list.
struct ReportPhone {
  std::string key;
  std::string name;
  std::string kind;   // "iphone" or "android"
  std::string state;  // "ready", "needs_ok", "not_sharing" or "away"
  bool on = false;    // automatic copying is on
  int64_t last_ok = 0;
  std::string folder;  // the phone's folder in the backup
  PhoneRun last;       // its last good copy
};

using ReportPhoneSource = std::function<std::vector<ReportPhone>()>;

// Replaces the source; an empty function means no phone.
void set_report_phone_source(ReportPhoneSource source);
// The phones of the installed source, in its order; none without a source.
std::vector<ReportPhone> report_phones();

}  // namespace qv

/*
 * Hands the report its phone list from a source that can be replaced while the program runs.
 */
#include "report/report_phones.h"

#include "common/hook_slot.h"

namespace qv {

namespace {

HookSlot<ReportPhoneSource> installed_source;

}  // namespace

void set_report_phone_source(ReportPhoneSource source) { installed_source.set(std::move(source)); }

std::vector<ReportPhone> report_phones() {
  // The empty check is needed because calling an empty std::function throws.
  ReportPhoneSource source = installed_source.get();
  return source ? source() : std::vector<ReportPhone>{};
}

}  // namespace qv

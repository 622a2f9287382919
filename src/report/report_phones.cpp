#include "report/report_phones.h"

#include <memory>
#include <mutex>

namespace qv {

namespace {

std::mutex source_mutex;
std::shared_ptr<const ReportPhoneSource> installed_source;

}  // namespace

void set_report_phone_source(ReportPhoneSource source) {
  std::lock_guard lock(source_mutex);
  installed_source = source ? std::make_shared<const ReportPhoneSource>(std::move(source)) : nullptr;
}

std::vector<ReportPhone> report_phones() {
  std::shared_ptr<const ReportPhoneSource> source;
  {
    std::lock_guard lock(source_mutex);
    source = installed_source;
  }
  return source ? (*source)() : std::vector<ReportPhone>{};
}

}  // namespace qv

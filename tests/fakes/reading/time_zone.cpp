#include "fakes/reading/time_zone.h"

#include <cstdlib>
#include <ctime>

namespace qv::test {

void TimeZoneEnvironment::SetUp() {
  setenv("TZ", zone_.c_str(), 1);
  tzset();
}

}  // namespace qv::test

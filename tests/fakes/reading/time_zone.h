#pragma once
// Runs a whole test program in one time zone: TZ is set and read before the first test.
#include <string>

#include <gtest/gtest.h>

namespace qv::test {

class TimeZoneEnvironment : public ::testing::Environment {
 public:
  explicit TimeZoneEnvironment(std::string zone) : zone_(std::move(zone)) {}
  void SetUp() override;

 private:
  std::string zone_;
};

}  // namespace qv::test

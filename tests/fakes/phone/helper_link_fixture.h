#pragma once
// Test helpers around the process-wide helper link.
//
//   qv::test::FakeHelperProgram helper("printf '%s\\n' '{\"ev\":\"device\",\"id\":\"A\"}'\ncat >/dev/null");
//   qv::ensure_helper_running();               // starts the script through QV_HELPER_PATH
//   ASSERT_TRUE(qv::test::wait_for_link([](const qv::HelperLink& link) { return link.devices.count("A"); }));
//
// Every test that touches the link calls reset_helper_link() first, so no test sees another's phones.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "fakes/common/eventually.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "phone/helper/helper_link.h"

namespace qv::test {

// A stand-in for qv-phone: a /bin/sh script, named by QV_HELPER_PATH for the life of the object.
// The body runs with the script's own folder in $HERE (for files it leaves for the test).
class FakeHelperProgram {
 public:
  explicit FakeHelperProgram(std::string_view shell_body);
  const std::filesystem::path& folder() const { return folder_.path(); }
  const std::filesystem::path& script() const { return script_; }

 private:
  TempFolder folder_;
  std::filesystem::path script_;
  ScopedEnv env_;
};

// QV_HELPER_PATH names a file that is not there, so the helper is missing.
class MissingHelperProgram {
 public:
  MissingHelperProgram();

 private:
  TempFolder folder_;
  ScopedEnv env_;
};

// Puts the link back to its first state. A helper still running is told to end (its input is
// closed) and its reader can no longer change the record.
void reset_helper_link();

// Waits until the condition holds on the link (checked under the helper lock), up to the limit.
bool wait_for_link(const std::function<bool(const HelperLink&)>& condition,
                   std::chrono::milliseconds limit = kPatienceLimit);

}  // namespace qv::test

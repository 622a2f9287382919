#pragma once
// The real qv-phone program run as a child, with pipes on its standard input, output and error.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>

namespace qv::testing {

class HelperProcess {
 public:
  // Runs <build>/bin/qv-phone with the arguments and these variables added to the environment.
  HelperProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  void send(std::string_view text);
  void close_input();
  // The next event line, parsed; none when the output ends or the time runs out.
  std::optional<nlohmann::json> next_event(std::chrono::milliseconds timeout);
  // Reads events until one named `ev` comes; every event read on the way is kept in `seen`.
  std::optional<nlohmann::json> wait_for(const std::string& ev, std::chrono::milliseconds timeout);
  // The exit status, or none when it has not ended in time (it is then killed).
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // What it wrote on standard error, once it has ended.
  std::string error_text();

  std::vector<nlohmann::json> seen;

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
  std::string buffered_;
  bool reaped_ = false;
};

}  // namespace qv::testing

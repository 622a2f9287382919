#pragma once
// Sets (or unsets) an environment variable for the life of the object, then puts back what was there.
#include <optional>
#include <string>

namespace qv::test {

class ScopedEnv {
 public:
  // A value of nullopt unsets the variable.
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace qv::test

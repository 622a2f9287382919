#pragma once
// Runs a phone-settings change on the task pool and waits for it, for callers that are not on the
// window's thread (the set_phone command's body, the phone job).
#include <functional>
#include <optional>
#include <string>

namespace qv {

// The change itself (apply_set_phone of the phone backup): nothing on success, else the error text.
using PhoneSettingChange = std::function<std::optional<std::string>(const std::string& key, bool on)>;

// Gives what the change gave, or a description of how it ended abnormally (it threw).
std::optional<std::string> run_blocking_bool(const std::string& key, bool on, const PhoneSettingChange& change);

}  // namespace qv

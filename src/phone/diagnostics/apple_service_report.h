#pragma once
// The Apple half of the phone report: the multiplexer, then for each USB iPhone its trust, its
// lockdown values, its file service and its camera folders, one timed step after another. Every
// outcome is written in words; what the phone sends is shown only as bounded, safe text.
#include <string>
#include <string_view>

#include "phone/details/timed_steps.h"

namespace qv {

// From its heading line on. Without a running multiplexer it says so and asks nothing.
std::string apple_service_report(bool multiplexer_running, const PhoneStepLimits& limits = {});

// False for exactly "." and "..".
bool not_dot_entry(std::string_view name);

}  // namespace qv

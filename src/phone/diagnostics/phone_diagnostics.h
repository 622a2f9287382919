#pragma once
// The phone report: how this computer sees the phones plugged into it, line by line. The first half
// tells what the program knows without asking a phone (the camera helper and the phones it
// reports, the USB bus); the second walks the Apple service path step by step.
#include <string>

#include "phone/details/timed_steps.h"

namespace qv {

// The first half. May start the camera helper; holds the helper lock while it writes.
std::string phone_diagnostics();

// Both halves. Never fails: a first half that cannot be made is left out.
std::string phone_report(const PhoneStepLimits& limits = {});

}  // namespace qv

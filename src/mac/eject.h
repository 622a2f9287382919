#pragma once
// Ejecting a drive through the system's disk utility.
#include <chrono>
#include <functional>
#include <string_view>

namespace qv {

using SleepFor = std::function<void(std::chrono::milliseconds)>;

// True once the volume under the volumes root is gone: runs "diskutil eject {path}", then looks
// up to 20 times, 500 ms apart. False for a path outside the volumes root or that is not there.
// The disk utility refuses a drive that anything has open: the caller lets go of its own handles
// on it (folders and files it holds open) first.
bool eject_drive(std::string_view path, const SleepFor& sleep = {});

}  // namespace qv

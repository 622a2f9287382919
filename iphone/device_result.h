/*
 * Carries failure in the return value instead of throwing. DeviceResult holds a value or an error,
 * DeviceStatus just an optional error, and implicit constructors let a function return either one
 * directly. Callers test the result first, then read the value or pass take_error() up.
 */
#pragma once
// The result of an operation of the iPhone link: its value or one DeviceError.
#include <cassert>
#include <utility>
#include <variant>

#include "iphone/device_error.h"

namespace qv {

template <class T>
class [[nodiscard]] DeviceResult {
 public:
  DeviceResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  DeviceResult(DeviceError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  // Lets a move-only value, such as a stream pointer, leave the result: std::move(result).value().
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const DeviceError& error() const { assert(!ok()); return std::get<1>(v_); }
  // Moves the error out but leaves the state as failed, so take it once.
  DeviceError&& take_error() { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, DeviceError> v_;
};

// An operation that gives nothing on success.
class [[nodiscard]] DeviceStatus {
 public:
  DeviceStatus() = default;
  DeviceStatus(DeviceError error) : error_(std::move(error)) {}
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const DeviceError& error() const { assert(!ok()); return *error_; }
  DeviceError&& take_error() { assert(!ok()); return std::move(*error_); }

 private:
  std::optional<DeviceError> error_;
};

}  // namespace qv

#pragma once
// The one error value of the iPhone link: a kind, its payload, and a fixed display text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "iphone/io_error.h"

namespace qv {

class PlistDict;

enum class DeviceErrorKind {
  Socket,
  PemParseFailed,
  Tls,
  TlsVerifierBuildFailed,
  PropertyList,
  Utf8Conversion,
  UnexpectedResponse,
  GetProhibited,
  UnknownErrorType,
  InternalError,
  SessionInactive,
  InvalidHostID,
  NoEstablishedConnection,
  DeviceLocked,
  DeveloperModeNotEnabled,
  UnsupportedWatchKey,
  MalformedCommand,
  CanceledByUser,
  ImageNotMounted,
  Multiplexer,
  Afc,
};

// The multiplexer's refusal of a Connect request; the values are the reply's result numbers.
enum class MuxErrorKind : std::uint8_t { BadCommand = 1, BadDevice = 2, ConnectionRefused = 3, BadVersion = 6 };

// A file-service status code: 0-23 and 30-36 only.
struct AfcError {
  std::uint64_t code = 1;
};
// The name of a file-service status code ("Object not found"); empty for codes without one.
std::string_view afc_error_name(std::uint64_t code);
bool afc_code_has_name(std::uint64_t code);

class DeviceError {
 public:
  DeviceErrorKind kind() const { return kind_; }
  // UnexpectedResponse, UnknownErrorType: the carried text; InternalError: the detail;
  // Socket, Tls, PropertyList, Utf8Conversion: the lower layer's message (never displayed).
  const std::string& detail() const { return detail_; }
  // Socket only: the I/O error it wraps.
  const std::optional<IoError>& io_error() const { return io_; }
  MuxErrorKind mux_error() const { return mux_; }
  AfcError afc_error() const { return AfcError{afc_code_}; }

  static DeviceError of(DeviceErrorKind kind) { return DeviceError(kind, {}); }
  static DeviceError socket(IoError io);
  static DeviceError tls(std::string library_error) { return DeviceError(DeviceErrorKind::Tls, std::move(library_error)); }
  static DeviceError property_list(std::string reader_error) {
    return DeviceError(DeviceErrorKind::PropertyList, std::move(reader_error));
  }
  static DeviceError utf8_conversion(std::string error) {
    return DeviceError(DeviceErrorKind::Utf8Conversion, std::move(error));
  }
  static DeviceError unexpected(std::string what) {
    return DeviceError(DeviceErrorKind::UnexpectedResponse, std::move(what));
  }
  static DeviceError unknown_error_type(std::string text) {
    return DeviceError(DeviceErrorKind::UnknownErrorType, std::move(text));
  }
  static DeviceError internal(std::string detail) { return DeviceError(DeviceErrorKind::InternalError, std::move(detail)); }
  static DeviceError multiplexer(MuxErrorKind kind);
  static DeviceError afc(std::uint64_t code);

 private:
  DeviceError(DeviceErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  DeviceErrorKind kind_;
  std::string detail_;
  std::optional<IoError> io_;
  MuxErrorKind mux_ = MuxErrorKind::BadCommand;
  std::uint64_t afc_code_ = 1;
};

// The fixed display text of the error; wrapped lower-layer errors never show.
std::string device_error_text(const DeviceError& error);

// The operation stopped because the thread's I/O deadline passed (ScopedIoDeadline).
bool device_error_timed_out(const DeviceError& error);

// Classifies an error word of a lockdown reply; none when the word is not known.
std::optional<DeviceError> device_error_from_text(std::string_view text, const PlistDict& reply);

}  // namespace qv

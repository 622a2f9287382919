/*
 * Builds the error values of the phone link and turns them into text. The factories store the
 * payload that belongs to a kind, and device_error_text later picks the fixed sentence for that
 * kind, adding the payload in a few cases. In the other direction, device_error_from_text maps the
 * words of a phone's reply to kinds, so that callers can branch on a kind instead of comparing
 * strings.
 */
#include "iphone/device_error.h"

#include <array>
#include <cstring>
#include <utility>

#include "iphone/plist_value.h"

namespace qv {

namespace {

// Indexed directly by status code, so the position of an entry is its meaning: "Object not found"
// must stay at 8. The empty strings keep 30 and above in their places.
constexpr std::array<std::string_view, 37> kAfcNames = {
    "Success", "Unknown error", "Operation header invalid", "No resources available", "Read error",
    "Write error", "Unknown packet type", "Invalid argument", "Object not found", "Object is a directory",
    "Permission denied", "Service not connected", "Operation timed out", "Too much data", "End of data",
    "Operation not supported", "Object already exists", "Object is busy", "No space left",
    "Operation would block", "I/O error", "Operation interrupted", "Operation in progress", "Internal error",
    "", "", "", "", "", "",  // 24-29 have no name
    "Multiplexer error", "Out of memory", "Not enough data", "Directory not empty", "Unknown AFC opcode",
    "Invalid AFC magic", "Missing file attribute"};

std::string_view mux_error_text(MuxErrorKind kind) {
  switch (kind) {
    case MuxErrorKind::ConnectionRefused: return "device refused connection";
    case MuxErrorKind::BadCommand: return "bad command";
    case MuxErrorKind::BadDevice: return "bad device";
    case MuxErrorKind::BadVersion: return "usb bad version";
  }
  return "bad command";
}

}  // namespace

IoError IoError::from_errno(int error) { return {Kind::Os, error, std::strerror(error)}; }

std::string_view afc_error_name(std::uint64_t code) {
  // The bounds check runs on the full 64-bit code, so a huge number from the phone gives an empty
  // name and not a read past the table.
  return code < kAfcNames.size() ? kAfcNames[code] : std::string_view{};
}

bool afc_code_has_name(std::uint64_t code) { return !afc_error_name(code).empty(); }

DeviceError DeviceError::socket(IoError io) {
  // Copies the message before io is moved from on the next line; swapping the two would leave the
  // detail unspecified.
  DeviceError error(DeviceErrorKind::Socket, io.message);
  error.io_ = std::move(io);
  return error;
}

DeviceError DeviceError::multiplexer(MuxErrorKind kind) {
  DeviceError error(DeviceErrorKind::Multiplexer, {});
  error.mux_ = kind;
  return error;
}

DeviceError DeviceError::afc(std::uint64_t code) {
  DeviceError error(DeviceErrorKind::Afc, {});
  // A code without a name becomes 1, "Unknown error": both 25 and 40 end up as 1, while 8 is kept.
  // The display text therefore has a name to show for errors made here.
  error.afc_code_ = afc_code_has_name(code) ? code : 1;
  return error;
}

std::string device_error_text(const DeviceError& error) {
  switch (error.kind()) {
    case DeviceErrorKind::Socket: return "device socket io failed";
    case DeviceErrorKind::PemParseFailed: return "PEM parse failed";
    case DeviceErrorKind::Tls: return "TLS error";
    case DeviceErrorKind::TlsVerifierBuildFailed: return "TLS verification build failed";
    case DeviceErrorKind::PropertyList: return "io on plist";
    case DeviceErrorKind::Utf8Conversion: return "can't convert bytes to utf8";
    // The detail is shown for this kind and for UnknownErrorType. InternalError also carries one,
    // but callers must read it through detail().
    case DeviceErrorKind::UnexpectedResponse: return "unexpected response from device: " + error.detail();
    case DeviceErrorKind::GetProhibited: return "this request was prohibited";
    case DeviceErrorKind::UnknownErrorType: return "unknown error `" + error.detail() + "` returned from device";
    case DeviceErrorKind::InternalError: return "internal error";
    case DeviceErrorKind::SessionInactive: return "no SSL session is active";
    case DeviceErrorKind::InvalidHostID: return "device does not have pairing file";
    case DeviceErrorKind::NoEstablishedConnection: return "no established connection";
    case DeviceErrorKind::DeviceLocked: return "device locked";
    case DeviceErrorKind::DeveloperModeNotEnabled: return "Developer mode is not enabled";
    case DeviceErrorKind::UnsupportedWatchKey: return "unsupported watch key";
    case DeviceErrorKind::MalformedCommand: return "malformed command";
    case DeviceErrorKind::CanceledByUser: return "canceled by user";
    case DeviceErrorKind::ImageNotMounted: return "image not mounted";
    case DeviceErrorKind::Multiplexer: return std::string(mux_error_text(error.mux_error()));
    case DeviceErrorKind::Afc: return "afc error: " + std::string(afc_error_name(error.afc_error().code));
  }
  return "internal error";
}

bool device_error_timed_out(const DeviceError& error) {
  // Relies on socket() being the one factory that fills io_error(); for other kinds the optional
  // is empty and the answer is false.
  return error.io_error().has_value() && error.io_error()->kind == IoError::Kind::TimedOut;
}

std::optional<DeviceError> device_error_from_text(std::string_view text, const PlistDict& reply) {
  // These two phrases are searched for anywhere in the text, since they can sit inside a longer
  // message. The words further down must match the whole text.
  if (text.find("NSDebugDescription=Canceled by user.") != std::string_view::npos)
    return DeviceError::of(DeviceErrorKind::CanceledByUser);
  if (text.find("Developer mode is not enabled.") != std::string_view::npos)
    return DeviceError::of(DeviceErrorKind::DeveloperModeNotEnabled);
  static constexpr std::pair<std::string_view, DeviceErrorKind> kWords[] = {
      {"DeviceLocked", DeviceErrorKind::DeviceLocked},
      {"GetProhibited", DeviceErrorKind::GetProhibited},
      {"InvalidHostID", DeviceErrorKind::InvalidHostID},
      {"SessionInactive", DeviceErrorKind::SessionInactive},
      {"MalformedCommand", DeviceErrorKind::MalformedCommand},
      {"UnsupportedWatchKey", DeviceErrorKind::UnsupportedWatchKey},
  };
  for (const auto& [word, kind] : kWords)
    if (text == word) return DeviceError::of(kind);
  if (text == "InternalError") {
    const std::string* detailed = reply.find_string("DetailedError");
    // Keeps the detail non-empty when the reply has no DetailedError string.
    std::string detail = detailed != nullptr ? *detailed : "No context";
    // A missing device map entry is reported as ImageNotMounted, so callers can tell it from other
    // internal errors.
    if (detail.find("There is no matching entry in the device map for") != std::string::npos)
      return DeviceError::of(DeviceErrorKind::ImageNotMounted);
    return DeviceError::internal(std::move(detail));
  }
  // The caller still has the text and decides how to report an unknown word.
  return std::nullopt;
}

}  // namespace qv

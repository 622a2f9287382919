/*
 * Pins down two opposite translations: a typed device error into the text a user sees, and a word
 * sent by the phone into a typed error. The first half builds errors through their factory
 * functions and compares the output of device_error_text. The second half passes reply text to
 * device_error_from_text, together with the reply dictionary that can supply more detail. An
 * unknown word gives an empty result instead of a guess, so the caller has to handle that case
 * itself.
 */
#include <gtest/gtest.h>

#include "iphone/device_error.h"
#include "iphone/plist_value.h"

namespace qv {
namespace {

// The strings given to socket, tls, property_list, utf8_conversion and internal are dropped from
// the shown text. In this table just unexpected and unknown_error_type repeat the string they were
// given, so a detail that must stay hidden does not belong in those two.
TEST(DeviceErrorText, FixedTextsNeverShowTheInnerError) {
  struct Case {
    DeviceError error;
    const char* text;
  };
  const Case cases[] = {
      {DeviceError::socket(IoError::from_errno(ECONNREFUSED)), "device socket io failed"},
      {DeviceError::of(DeviceErrorKind::PemParseFailed), "PEM parse failed"},
      {DeviceError::tls("certificate verify failed"), "TLS error"},
      {DeviceError::of(DeviceErrorKind::TlsVerifierBuildFailed), "TLS verification build failed"},
      {DeviceError::property_list("bad base64"), "io on plist"},
      {DeviceError::utf8_conversion("byte 0xff"), "can't convert bytes to utf8"},
      {DeviceError::unexpected("missing PairRecordData in pair record response"),
       "unexpected response from device: missing PairRecordData in pair record response"},
      {DeviceError::of(DeviceErrorKind::GetProhibited), "this request was prohibited"},
      {DeviceError::unknown_error_type("PasswordProtected"), "unknown error `PasswordProtected` returned from device"},
      {DeviceError::internal("secret detail"), "internal error"},
      {DeviceError::of(DeviceErrorKind::SessionInactive), "no SSL session is active"},
      {DeviceError::of(DeviceErrorKind::InvalidHostID), "device does not have pairing file"},
      {DeviceError::of(DeviceErrorKind::NoEstablishedConnection), "no established connection"},
      {DeviceError::of(DeviceErrorKind::DeviceLocked), "device locked"},
      {DeviceError::of(DeviceErrorKind::DeveloperModeNotEnabled), "Developer mode is not enabled"},
      {DeviceError::of(DeviceErrorKind::UnsupportedWatchKey), "unsupported watch key"},
      {DeviceError::of(DeviceErrorKind::MalformedCommand), "malformed command"},
      {DeviceError::of(DeviceErrorKind::CanceledByUser), "canceled by user"},
      {DeviceError::of(DeviceErrorKind::ImageNotMounted), "image not mounted"},
      {DeviceError::multiplexer(MuxErrorKind::ConnectionRefused), "device refused connection"},
      {DeviceError::multiplexer(MuxErrorKind::BadCommand), "bad command"},
      {DeviceError::multiplexer(MuxErrorKind::BadDevice), "bad device"},
      {DeviceError::multiplexer(MuxErrorKind::BadVersion), "usb bad version"},
      {DeviceError::afc(8), "afc error: Object not found"},
      {DeviceError::afc(36), "afc error: Missing file attribute"},
      {DeviceError::afc(0), "afc error: Success"},
  };
  for (const auto& c : cases) EXPECT_EQ(device_error_text(c.error), c.text);
}

// A code without a name is replaced by 1 when the error is built, so the original number cannot be
// read back from the error afterwards.
TEST(DeviceErrorText, AfcCodesWithoutANameBecomeUnknownError) {
  // These values sit at the edges of the named ranges: 23, 30 and 36 have names, while 24, 29 and
  // 37 do not. 1000 lies far beyond them.
  for (std::uint64_t code : {24u, 29u, 37u, 1000u}) {
    EXPECT_EQ(DeviceError::afc(code).afc_error().code, 1u) << code;
    EXPECT_EQ(device_error_text(DeviceError::afc(code)), "afc error: Unknown error");
  }
  EXPECT_EQ(afc_error_name(30), "Multiplexer error");
  EXPECT_EQ(afc_error_name(23), "Internal error");
}

// Single words must match in full and in the same case, so a trailing blank or lower case gives no
// result. The two sentences are found anywhere inside longer text. When both sentences occur, the
// cancel sentence wins even if it comes second.
TEST(DeviceErrorFromText, PhoneWordsToKinds) {
  struct Case {
    const char* text;
    std::optional<DeviceErrorKind> kind;
  };
  const Case cases[] = {
      {"DeviceLocked", DeviceErrorKind::DeviceLocked},
      {"GetProhibited", DeviceErrorKind::GetProhibited},
      {"InvalidHostID", DeviceErrorKind::InvalidHostID},
      {"SessionInactive", DeviceErrorKind::SessionInactive},
      {"MalformedCommand", DeviceErrorKind::MalformedCommand},
      {"UnsupportedWatchKey", DeviceErrorKind::UnsupportedWatchKey},
      {"InternalError", DeviceErrorKind::InternalError},
      {"before NSDebugDescription=Canceled by user. after", DeviceErrorKind::CanceledByUser},
      {"Developer mode is not enabled. NSDebugDescription=Canceled by user.", DeviceErrorKind::CanceledByUser},
      {"x Developer mode is not enabled. y", DeviceErrorKind::DeveloperModeNotEnabled},
      {"DeviceLocked ", std::nullopt},
      {"devicelocked", std::nullopt},
      {"PasswordProtected", std::nullopt},
      {"", std::nullopt},
  };
  PlistDict reply;
  for (const auto& c : cases) {
    auto error = device_error_from_text(c.text, reply);
    // This has to stop the test on a mismatch, because the next step dereferences the expected
    // kind, which is empty for unknown words.
    ASSERT_EQ(error.has_value(), c.kind.has_value()) << c.text;
    if (error) {
      EXPECT_EQ(error->kind(), *c.kind) << c.text;
    }
  }
}

// InternalError is the word whose result also depends on the reply: a text under DetailedError
// becomes the detail, and a missing or non-text one gives "No context".
TEST(DeviceErrorFromText, InternalErrorDetailComesFromTheReply) {
  PlistDict no_detail;
  auto plain = device_error_from_text("InternalError", no_detail);
  EXPECT_EQ(plain->detail(), "No context");
  EXPECT_EQ(device_error_text(*plain), "internal error");

  PlistDict integer_detail;
  integer_detail.set("DetailedError", 5);
  EXPECT_EQ(device_error_from_text("InternalError", integer_detail)->detail(), "No context");

  PlistDict text_detail;
  text_detail.set("DetailedError", "the disk is busy");
  EXPECT_EQ(device_error_from_text("InternalError", text_detail)->detail(), "the disk is busy");

  PlistDict image;
  // This detail changes the kind itself, so callers see an unmounted image and not an internal
  // error.
  image.set("DetailedError", "There is no matching entry in the device map for DeveloperDiskImage");
  EXPECT_EQ(device_error_from_text("InternalError", image)->kind(), DeviceErrorKind::ImageNotMounted);
}

}  // namespace
}  // namespace qv

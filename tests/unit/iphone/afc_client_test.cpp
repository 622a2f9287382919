/*
 * Runs the AFC client against a fake file service on a second thread, joined by a socket pair, so
 * real bytes cross in both directions. The service answers from a temporary folder and records the
 * requests it gets; a queued raw answer takes the place of its own reply and lets a test send
 * malformed packets. Failures are mostly compared by their text. An error status leaves the
 * connection usable, while lengths that do not add up end it.
 */
#include <gtest/gtest.h>

#include <thread>

#include <sys/socket.h>

#include "fakes/common/temp_folder.h"
#include "fakes/iphone/fake_file_service.h"
#include "iphone/afc_client.h"
#include "iphone/socket_stream.h"

namespace qv {
namespace {

using test::FakeFileService;

std::string le64(std::uint64_t v) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Builds the 40 header bytes: 8 of magic, then four 8-byte numbers, least significant byte first.
// entire counts the whole packet and this_length the header with its own data; the packet number
// between them and the operation stays 0. magic must have at least 8 characters.
std::string header(const char* magic, std::uint64_t entire, std::uint64_t this_length, std::uint64_t operation) {
  return std::string(magic, 8) + le64(entire) + le64(this_length) + le64(0) + le64(operation);
}

// An AfcClient joined to a fake file service over a socket pair.
class AfcTest : public ::testing::Test {
 protected:
  AfcTest() : folder("qvi"), service(folder.path(), std::nullopt) {
    std::filesystem::create_directories(folder.path() / "DCIM" / "100APPLE");
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    client.connection = device_connection_new(std::make_unique<SocketStream>(fds[0]), "quorvale-backup");
    // Copies the descriptor into the lambda, since fds is gone once the constructor returns.
    server = std::thread([this, fd = fds[1]] { service.serve(test::PeerChannel(fd)); });
  }
  ~AfcTest() override {
    // Dropping the client's end lets serve() finish; joining first would wait for ever.
    client.connection.stream.reset();
    server.join();
  }
  std::string list_error(const std::string& raw, bool hang_up = false) {
    // The answer must be queued before the request goes out, because the service thread may reply
    // as soon as it reads one.
    service.queue_raw_answer(raw, hang_up);
    auto names = afc_list_dir(client, "/");
    return names ? "ok" : device_error_text(names.error());
  }

  test::TempFolder folder;
  FakeFileService service;
  AfcClient client;
  std::thread server;
};

TEST_F(AfcTest, RequestsAreLaidOutAndNumbered) {
  auto names = afc_list_dir(client, "/DCIM");
  ASSERT_TRUE(names) << device_error_text(names.error());
  EXPECT_EQ(*names, (std::vector<std::string>{".", "..", "100APPLE"}));
  service.set_device_info({{"Model", "iPhone15,4"}, {"FSTotalBytes", "1"}, {"FSFreeBytes", "1"}, {"FSBlockSize", "4096"}});
  ASSERT_TRUE(afc_device_info(client));
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  // 45 is the 40-byte header plus the 5 bytes of "/DCIM". Offset 24 holds the packet number, 0 for
  // the first request and 1 for the next.
  EXPECT_EQ(requests[0], header("CFA6LPAA", 45, 45, 3).replace(24, 8, le64(0)) + "/DCIM");
  EXPECT_EQ(requests[1], std::string("CFA6LPAA") + le64(40) + le64(40) + le64(1) + le64(11));
  EXPECT_EQ(client.packet_counter, 2u);
}

TEST_F(AfcTest, ListingPayloads) {
  // Lengths are given because a plain literal would end at its first zero byte. Empty names are
  // skipped. In the last case the eighth byte is the literal's own terminator, which closes the
  // name, and "d" stands apart so that it is not read as part of the hex escape.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {std::string("DCIM\0.\0..\0", 10), {"DCIM", ".", ".."}},
      {"", {}},
      {std::string("a\0\0b\0", 5), {"a", "b"}},
      {std::string("a\0b\0c\xff" "d", 8), {"a", "b", "c\xEF\xBF\xBD" "d"}},
  };
  for (const auto& [payload, expected] : cases) {
    service.queue_raw_answer(FakeFileService::packet(2, "", payload));
    auto names = afc_list_dir(client, "/");
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, expected);
  }
}

TEST_F(AfcTest, StatusCodes) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "ok"},
      {8, "afc error: Object not found"},
      {2, "afc error: Operation header invalid"},
      {36, "afc error: Missing file attribute"},
      {1, "afc error: Unknown error"},
      {27, "afc error: Unknown error"},
      {40, "afc error: Unknown error"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(list_error(FakeFileService::status(code)), text) << code;
  // Four bytes are too few for the error code, so the answer is refused as malformed.
  EXPECT_EQ(list_error(FakeFileService::packet(1, "1234", "")),
            "unexpected response from device: AFC error status response too short for error code");
  // A missing folder on the phone.
  auto missing = afc_list_dir(client, "/Nothing");
  EXPECT_EQ(device_error_text(missing.error()), "afc error: Object not found");
}

TEST_F(AfcTest, OperationIsCheckedBeforeMagic) {
  // Magic and operation are both wrong here, and the operation is the one reported.
  EXPECT_EQ(list_error(header("XXXXXXXX", 40, 40, 0)), "afc error: Unknown AFC opcode");
  EXPECT_EQ(list_error(header("CFA6LPAA", 40, 40, 31)), "afc error: Unknown AFC opcode");
  EXPECT_EQ(list_error(header("XXXXXXXX", 40, 40, 2)), "afc error: Invalid AFC magic");
  EXPECT_EQ(list_error(header("CFA6LPAA", 40, 40, 30)), "ok");
}

TEST(AfcLengths, LengthsThatDoNotAddUpEndTheConnection) {
  // 39 - 40 and 50 - 60 would wrap round to huge unsigned sizes, and the last case claims 2^64 - 1
  // bytes, so lengths must be checked before they are used.
  const std::pair<const char*, std::string> cases[] = {
      {"this length below 40", header("CFA6LPAA", 40, 39, 2)},
      {"entire length below this length", header("CFA6LPAA", 50, 60, 2) + std::string(20, 'x')},
      {"far above the cap", header("CFA6LPAA", ~0ull, 40, 2)},
  };
  for (const auto& [name, raw] : cases) {
    test::TempFolder folder("qvi");
    FakeFileService service(folder.path(), std::nullopt);
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    AfcClient client{device_connection_new(std::make_unique<SocketStream>(fds[0]), "x"), 0};
    std::thread server([&, fd = fds[1]] { service.serve(test::PeerChannel(fd)); });
    service.queue_raw_answer(raw, true);
    auto names = afc_list_dir(client, "/");
    ASSERT_FALSE(names) << name;
    EXPECT_EQ(device_error_text(names.error()), "unexpected response from device: AFC packet lengths are invalid")
        << name;
    // The client gives up the connection on such lengths, so a second call fails instead of taking
    // leftover bytes for a header.
    EXPECT_EQ(afc_list_dir(client, "/").error().kind(), DeviceErrorKind::NoEstablishedConnection) << name;
    server.join();
  }
}

TEST_F(AfcTest, EarlyEndIsASocketError) {
  // The header promises 60 bytes after itself but 3 arrive before the hang-up; the partial data is
  // not returned as a listing.
  EXPECT_EQ(list_error(header("CFA6LPAA", 100, 40, 2) + "abc", true), "device socket io failed");
}

TEST_F(AfcTest, DeviceInfoFigures) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const Pairs full = {{"Model", "iPhone15,4"}, {"FSTotalBytes", "128000000000"}, {"FSFreeBytes", "+70660000000"},
                      {"FSBlockSize", "4096"}};
  service.set_device_info(full);
  auto info = afc_device_info(client);
  ASSERT_TRUE(info) << device_error_text(info.error());
  EXPECT_EQ(info->model, "iPhone15,4");
  EXPECT_EQ(info->total_bytes, 128000000000u);
  EXPECT_EQ(info->free_bytes, 70660000000u);
  EXPECT_EQ(info->block_size, 4096u);

  // A key given twice keeps the later value; a last unpaired text is ignored.
  Pairs twice = full;
  twice.push_back({"FSBlockSize", "512"});
  service.set_device_info(twice);
  service.queue_raw_answer(FakeFileService::packet(2, "", [&] {
    std::string payload;
    for (const auto& [k, v] : twice) payload += k + '\0' + v + '\0';
    return payload + "Dangling";
  }()));
  EXPECT_EQ(afc_device_info(client)->block_size, 512u);

  // Gives the pairs of full without key, then adds key at the end if a value is passed.
  auto with = [&](const std::string& key, std::optional<std::string> value) {
    Pairs pairs;
    for (const auto& [k, v] : full)
      if (k != key) pairs.push_back({k, v});
    if (value) pairs.push_back({key, *value});
    return pairs;
  };
  // A value that is no plain decimal number is reported like a missing one: a leading blank is not
  // skipped, and 18446744073709551616 is 2^64, one more than 64 bits hold. A leading plus is fine,
  // but not without digits.
  const std::pair<const char*, Pairs> bad[] = {
      {"no FSBlockSize", with("FSBlockSize", std::nullopt)},
      {"no Model", with("Model", std::nullopt)},
      {"negative", with("FSTotalBytes", "-5")},
      {"fraction", with("FSFreeBytes", "1.5")},
      {"blank", with("FSFreeBytes", " 1")},
      {"overflow", with("FSTotalBytes", "18446744073709551616")},
      {"empty", with("FSBlockSize", "+")},
  };
  for (const auto& [name, pairs] : bad) {
    service.set_device_info(pairs);
    auto failed = afc_device_info(client);
    ASSERT_FALSE(failed) << name;
    EXPECT_EQ(device_error_text(failed.error()), "afc error: Missing file attribute") << name;
  }
}

}  // namespace
}  // namespace qv

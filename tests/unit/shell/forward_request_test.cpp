// The socket through which a later start asks the running program forward: only the one request
// calls it, and what a program that ended left at the socket's name is replaced only when it is a
// socket.
#include "shell/forward_request.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "common/file_descriptor.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

FileDescriptor open_folder(const fs::path& folder) {
  return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

sockaddr_un address_of(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Sends the bytes as they stand, says it sends no more, and gives what came back until the program
// closed the call.
std::string exchange(const fs::path& socket_path, const std::string& sent) {
  FileDescriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = address_of(socket_path);
  EXPECT_EQ(::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::send(peer.get(), sent.data(), sent.size(), MSG_NOSIGNAL), ssize_t(sent.size()));
  ::shutdown(peer.get(), SHUT_WR);
  std::string answer;
  char buffer[256];
  for (ssize_t got; (got = ::recv(peer.get(), buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(got));
  return answer;
}

TEST(ForwardRequest, OnlyTheOneRequestBringsTheWindowForward) {
  test::TempFolder dir("qv-forward");
  const FileDescriptor folder = open_folder(dir.path());
  // The serving thread outlives the test: it holds its own count.
  auto calls = std::make_shared<std::atomic<int>>(0);
  ASSERT_EQ(serve_forward_requests(folder.get(), [calls] { ++*calls; }), 0);
  struct stat socket_status {};
  ASSERT_EQ(::stat((dir / kForwardSocketName).c_str(), &socket_status), 0);
  EXPECT_EQ(socket_status.st_mode & 0777, 0600u) << "only the same user reaches it";

  for (const std::string& sent : {std::string(), std::string("forward"), std::string("forward\nforward\n"),
                                 std::string("FORWARD\n"), std::string(100, 'f') + "\n"}) {
    EXPECT_EQ(exchange(dir / kForwardSocketName, sent), "") << "sent: " << sent;
  }
  EXPECT_EQ(calls->load(), 0);
  EXPECT_EQ(exchange(dir / kForwardSocketName, "forward\n"), "ok\n");
  EXPECT_EQ(ask_to_come_forward(folder.get()), ForwardAnswer::brought_forward);
  EXPECT_EQ(calls->load(), 2);
}

TEST(ForwardRequest, ASocketLeftBehindIsReplacedAndAFileOfTheUserIsNot) {
  test::TempFolder dir("qv-forward");
  const FileDescriptor folder = open_folder(dir.path());
  {
    // A program that ended: its socket is still there, and nobody listens at it.
    const FileDescriptor ended(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = address_of(dir / kForwardSocketName);
    ASSERT_EQ(::bind(ended.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  EXPECT_EQ(ask_to_come_forward(folder.get()), ForwardAnswer::nobody_there);
  ASSERT_EQ(serve_forward_requests(folder.get(), [] {}), 0);
  EXPECT_EQ(ask_to_come_forward(folder.get()), ForwardAnswer::brought_forward);

  test::TempFolder other("qv-forward");
  test::write_test_file(other / kForwardSocketName, "the user's own");
  const FileDescriptor other_folder = open_folder(other.path());
  EXPECT_EQ(serve_forward_requests(other_folder.get(), [] {}), EEXIST);
  EXPECT_EQ(test::read_test_file(other / kForwardSocketName), "the user's own");
}

}  // namespace
}  // namespace qv

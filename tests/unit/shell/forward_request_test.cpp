// The socket through which a later start asks the running program forward: only the one request
// calls it, its name is new at each start and written in the lock file, and what a program that
// ended left at the name it wrote goes only when it is a socket.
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

// The running program's lock file, as the later start reads it.
FileDescriptor open_lock_file(const fs::path& path) {
  return FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
}

fs::path named_socket(const fs::path& folder, const fs::path& lock_file) {
  std::string line = test::read_test_file(lock_file);
  EXPECT_TRUE(line.ends_with("\n")) << line;
  if (line.ends_with("\n")) line.pop_back();
  return folder / line;
}

TEST(ForwardRequest, OnlyTheOneRequestBringsTheWindowForward) {
  test::TempFolder dir("qv-forward");
  const FileDescriptor folder = open_folder(dir.path());
  const FileDescriptor lock = open_lock_file(dir / "running.lock");
  // The serving thread outlives the test: it holds its own count.
  auto calls = std::make_shared<std::atomic<int>>(0);
  ASSERT_EQ(serve_forward_requests(folder.get(), lock.get(), [calls] { ++*calls; }), 0);
  const fs::path socket_path = named_socket(dir.path(), dir / "running.lock");
  struct stat socket_status {};
  ASSERT_EQ(::stat(socket_path.c_str(), &socket_status), 0);
  EXPECT_TRUE(S_ISSOCK(socket_status.st_mode));
  EXPECT_EQ(socket_status.st_mode & 0777, 0600u) << "only the same user reaches it";

  for (const std::string& sent : {std::string(), std::string("forward"), std::string("forward\nforward\n"),
                                 std::string("FORWARD\n"), std::string(100, 'f') + "\n"}) {
    EXPECT_EQ(exchange(socket_path, sent), "") << "sent: " << sent;
  }
  EXPECT_EQ(calls->load(), 0);
  EXPECT_EQ(exchange(socket_path, "forward\n"), "ok\n");
  EXPECT_EQ(ask_to_come_forward(folder.get(), lock.get()), ForwardAnswer::brought_forward);
  EXPECT_EQ(calls->load(), 2);
}

TEST(ForwardRequest, TheSocketAProgramThatEndedLeftGoesAndNothingElseIsTouched) {
  test::TempFolder dir("qv-forward");
  const FileDescriptor folder = open_folder(dir.path());
  const FileDescriptor lock = open_lock_file(dir / "running.lock");
  test::write_test_file(dir / "running.sock", "the user's own");
  EXPECT_EQ(ask_to_come_forward(folder.get(), lock.get()), ForwardAnswer::nobody_there) << "no socket named yet";
  const fs::path ended = dir / "running-00112233445566ff.sock";
  {
    // A program that ended: its socket is still there, named in the lock file, and nobody listens.
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = address_of(ended);
    ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    test::write_test_file(dir / "running.lock", ended.filename().string() + "\n");
  }
  EXPECT_EQ(ask_to_come_forward(folder.get(), lock.get()), ForwardAnswer::nobody_there);
  ASSERT_EQ(serve_forward_requests(folder.get(), lock.get(), [] {}), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(ended)));
  EXPECT_NE(named_socket(dir.path(), dir / "running.lock"), ended);
  EXPECT_EQ(ask_to_come_forward(folder.get(), lock.get()), ForwardAnswer::brought_forward);
  EXPECT_EQ(test::read_test_file(dir / "running.sock"), "the user's own");

  // A lock file that names what is no socket of ours (another program wrote it, or a user did):
  // the entry there stays.
  test::TempFolder other("qv-forward");
  const FileDescriptor other_folder = open_folder(other.path());
  const FileDescriptor other_lock = open_lock_file(other / "running.lock");
  test::write_test_file(other / "running-0000000000000000.sock", "the user's own");
  test::write_test_file(other / "running.lock", "running-0000000000000000.sock\n");
  EXPECT_EQ(ask_to_come_forward(other_folder.get(), other_lock.get()), ForwardAnswer::nobody_there);
  ASSERT_EQ(serve_forward_requests(other_folder.get(), other_lock.get(), [] {}), 0);
  EXPECT_EQ(test::read_test_file(other / "running-0000000000000000.sock"), "the user's own");
  EXPECT_EQ(ask_to_come_forward(other_folder.get(), other_lock.get()), ForwardAnswer::brought_forward);
}

}  // namespace
}  // namespace qv

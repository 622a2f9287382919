#include <gtest/gtest.h>

#include <thread>

#include <sys/socket.h>

#include <openssl/pem.h>

#include "fakes/iphone/fake_phone.h"
#include "fakes/iphone/peer_channel.h"
#include "iphone/io_deadline.h"
#include "iphone/socket_stream.h"
#include "iphone/tls_session.h"

namespace qv {
namespace {

using test::Identity;
using test::KeyKind;
using test::PeerChannel;
using test::TestPki;
using test::TlsServerOptions;

PairingRecord record_for(const TestPki& pki, const std::string& host_key_pem) {
  PairingRecord record;
  record.device_certificate = pki.device.certificate_der();
  record.host_certificate = pki.host.certificate_der();
  record.root_certificate = pki.root.certificate_der();
  record.host_private_key = bytes_of(host_key_pem);
  record.host_id = "HOST";
  record.system_buid = "BUID";
  return record;
}

// A phone end on one side of a socket pair; the connection under test holds the other.
class TlsPair {
 public:
  TlsPair() {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    connection = device_connection_new(std::make_unique<SocketStream>(fds[0]), "quorvale-backup");
    phone_fd_ = fds[1];
  }
  ~TlsPair() {
    connection.stream.reset();
    if (server_.joinable()) server_.join();
  }
  // The phone answers one encrypted line with "pong: " and the line.
  void serve_tls(TlsServerOptions options) {
    server_ = std::thread([this, options] {
      PeerChannel channel(phone_fd_);
      if (!channel.start_tls(options)) return;
      version = channel.tls_version();
      client_certificate = channel.client_certificate_der();
      if (auto ping = channel.read_exact(4)) channel.write("pong: " + *ping);
    });
  }
  // The phone reads the client's first handshake message, then hangs up.
  void close_after_client_hello() {
    server_ = std::thread([this] {
      PeerChannel channel(phone_fd_);
      auto header = channel.read_exact(5);
      if (header) channel.read_exact((std::size_t{static_cast<unsigned char>((*header)[3])} << 8) |
                                     static_cast<unsigned char>((*header)[4]));
    });
  }
  void keep_silent() {
    server_ = std::thread([this] {
      PeerChannel channel(phone_fd_);
      char buffer[4096];
      while (::recv(channel.fd(), buffer, sizeof buffer, 0) > 0) {
        ++bytes_seen;
      }
    });
  }
  std::string exchange() {
    std::string ping = "ping";
    if (write_all(*connection.stream, reinterpret_cast<const std::uint8_t*>(ping.data()), 4)) return "write failed";
    std::string answer(10, '\0');
    if (read_exact(*connection.stream, reinterpret_cast<std::uint8_t*>(answer.data()), answer.size()))
      return "read failed";
    return answer;
  }

  DeviceConnection connection;
  std::string version;
  Bytes client_certificate;
  int bytes_seen = 0;

 private:
  int phone_fd_ = -1;
  std::thread server_;
};

TlsServerOptions phone_options(const TestPki& pki, int max_version = 0, const Identity* presented = nullptr) {
  return {presented ? *presented : pki.device, pki.root.certificate, max_version};
}

TEST(TlsSession, Tls13And12CarryTheRequestsThatFollow) {
  const auto& pki = test::test_pki();
  for (auto [max_version, name] : {std::pair{0, "TLSv1.3"}, std::pair{TLS1_2_VERSION, "TLSv1.2"}}) {
    TlsPair pair;
    pair.serve_tls(phone_options(pki, max_version));
    DeviceStatus started = start_tls_session(pair.connection, record_for(pki, pki.host.key_pem_pkcs8()));
    ASSERT_TRUE(started) << device_error_text(started.error()) << " " << started.error().detail();
    EXPECT_EQ(pair.exchange(), "pong: ping");
    EXPECT_EQ(pair.version, name);
    EXPECT_EQ(pair.client_certificate, pki.host.certificate_der());
  }
}

TEST(TlsSession, EveryPrivateKeyFormIsTaken) {
  const auto& ec = test::test_pki(KeyKind::Ec);
  const auto& rsa = test::test_pki(KeyKind::Rsa);
  const std::pair<const char*, std::pair<const TestPki*, std::string>> cases[] = {
      {"PKCS#8 (EC)", {&ec, ec.host.key_pem_pkcs8()}},
      {"SEC1", {&ec, ec.host.key_pem_traditional()}},
      {"certificate first, then SEC1", {&ec, ec.host.certificate_pem() + ec.host.key_pem_traditional()}},
      {"PKCS#1", {&rsa, rsa.host.key_pem_traditional()}},
      {"PKCS#8 (RSA)", {&rsa, rsa.host.key_pem_pkcs8()}},
  };
  for (const auto& [name, input] : cases) {
    TlsPair pair;
    pair.serve_tls(phone_options(*input.first));
    DeviceStatus started = start_tls_session(pair.connection, record_for(*input.first, input.second));
    ASSERT_TRUE(started) << name << ": " << started.error().detail();
    EXPECT_EQ(pair.exchange(), "pong: ping") << name;
  }
}

TEST(TlsSession, ACertificateOtherThanTheRecordedOneIsRefused) {
  const auto& pki = test::test_pki();
  // Signed by the same root, but not the phone's recorded certificate.
  TlsPair pair;
  pair.serve_tls(phone_options(pki, 0, &pki.impostor));
  DeviceStatus started = start_tls_session(pair.connection, record_for(pki, pki.host.key_pem_pkcs8()));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind(), DeviceErrorKind::Socket);
  EXPECT_FALSE(pair.connection.stream);
}

TEST(TlsSession, PhoneClosingMidHandshake) {
  const auto& pki = test::test_pki();
  TlsPair pair;
  pair.close_after_client_hello();
  DeviceStatus started = start_tls_session(pair.connection, record_for(pki, pki.host.key_pem_pkcs8()));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind(), DeviceErrorKind::Socket);
  EXPECT_EQ(started.error().io_error()->message, "tls handshake eof");
  EXPECT_FALSE(pair.connection.stream);
}

TEST(TlsSession, EncryptedStreamEndsWhenThePhoneHangsUp) {
  const auto& pki = test::test_pki();
  TlsPair pair;
  pair.serve_tls(phone_options(pki));
  ASSERT_TRUE(start_tls_session(pair.connection, record_for(pki, pki.host.key_pem_pkcs8())));
  EXPECT_EQ(pair.exchange(), "pong: ping");
  std::uint8_t more[1];
  auto error = read_exact(*pair.connection.stream, more, 1);  // the phone's end closed without an alert
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "early eof");
}

TEST(TlsSession, ASilentPhoneEndsAtTheDeadline) {
  const auto& pki = test::test_pki();
  TlsPair pair;
  pair.keep_silent();
  ScopedIoDeadline deadline(std::chrono::milliseconds(50));
  DeviceStatus started = start_tls_session(pair.connection, record_for(pki, pki.host.key_pem_pkcs8()));
  ASSERT_FALSE(started);
  EXPECT_TRUE(device_error_timed_out(started.error()));
}

TEST(TlsSession, BadIdentitiesFailBeforeAnythingIsSent) {
  const auto& pki = test::test_pki();
  std::string broken_key = "-----BEGIN PRIVATE KEY-----\nQUJDRA==\n-----END PRIVATE KEY-----\n";
  auto encrypted = [&] {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PKCS8PrivateKey(bio, pki.host.key.get(), EVP_aes_128_cbc(), "pw", 2, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return text;
  }();
  struct Case {
    const char* name;
    PairingRecord record;
    DeviceErrorKind kind;
  };
  auto with_root = [&](Bytes root) {
    PairingRecord r = record_for(pki, pki.host.key_pem_pkcs8());
    r.root_certificate = std::move(root);
    return r;
  };
  const Case cases[] = {
      {"only certificates", record_for(pki, pki.host.certificate_pem()), DeviceErrorKind::PemParseFailed},
      {"no PEM at all", record_for(pki, "not a key"), DeviceErrorKind::PemParseFailed},
      {"key without its end line", record_for(pki, "-----BEGIN PRIVATE KEY-----\nQUJD\n"),
       DeviceErrorKind::PemParseFailed},
      {"key that is no key", record_for(pki, broken_key), DeviceErrorKind::Tls},
      {"encrypted key (no password is ever asked)", record_for(pki, encrypted), DeviceErrorKind::Tls},
      {"key of another host", record_for(pki, test::other_test_pki().host.key_pem_pkcs8()), DeviceErrorKind::Tls},
      {"root that is no certificate", with_root(bytes_of("junk")), DeviceErrorKind::Tls},
  };
  for (const auto& c : cases) {
    TlsPair pair;
    pair.keep_silent();
    ByteStream* plain = pair.connection.stream.get();
    DeviceStatus started = start_tls_session(pair.connection, c.record);
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error().kind(), c.kind) << c.name;
    EXPECT_EQ(pair.connection.stream.get(), plain) << c.name;  // still the plain stream
    pair.connection.stream.reset();
    EXPECT_EQ(pair.bytes_seen, 0) << c.name;  // nothing went to the phone
  }
}

TEST(TlsSession, AConnectionWithoutStream) {
  const auto& pki = test::test_pki();
  DeviceConnection connection = device_connection_new(nullptr, "quorvale-backup");
  EXPECT_EQ(start_tls_session(connection, record_for(pki, pki.host.key_pem_pkcs8())).error().kind(),
            DeviceErrorKind::NoEstablishedConnection);
}

}  // namespace
}  // namespace qv

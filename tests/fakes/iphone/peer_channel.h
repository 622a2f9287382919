#pragma once
// The fake peers' end of a connection: blocking reads and writes on a socket, in the clear or
// inside a TLS server session with the fake phone's identity.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <openssl/ssl.h>

#include "fakes/iphone/test_pki.h"

namespace qv::test {

struct TlsServerOptions {
  Identity identity;           // what the phone presents
  std::shared_ptr<X509> root;  // client certificates must chain to it
  int max_version = 0;         // e.g. TLS1_2_VERSION; 0 for the library's highest
};

class PeerChannel {
 public:
  explicit PeerChannel(int fd);
  ~PeerChannel();
  PeerChannel(PeerChannel&& other) noexcept;
  PeerChannel(const PeerChannel&) = delete;
  PeerChannel& operator=(const PeerChannel&) = delete;

  // Exactly n bytes, or none when the other side ended first.
  std::optional<std::string> read_exact(std::size_t n);
  bool write(const std::string& bytes);
  // Runs the server handshake; the client's certificate must chain to the root.
  bool start_tls(const TlsServerOptions& options);
  bool in_tls() const { return ssl_ != nullptr; }
  // The negotiated protocol ("TLSv1.3") and the client's certificate, once in TLS.
  std::string tls_version() const;
  Bytes client_certificate_der() const;
  void close();
  int fd() const { return fd_; }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  SSL_CTX* ctx_ = nullptr;
};

}  // namespace qv::test

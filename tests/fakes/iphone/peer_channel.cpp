#include "fakes/iphone/peer_channel.h"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

namespace qv::test {

PeerChannel::PeerChannel(int fd) : fd_(fd) {}

PeerChannel::PeerChannel(PeerChannel&& other) noexcept : fd_(other.fd_), ssl_(other.ssl_), ctx_(other.ctx_) {
  other.fd_ = -1;
  other.ssl_ = nullptr;
  other.ctx_ = nullptr;
}

PeerChannel::~PeerChannel() { close(); }

void PeerChannel::close() {
  if (ssl_ != nullptr) SSL_free(ssl_);
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  ssl_ = nullptr;
  ctx_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> PeerChannel::read_exact(std::size_t n) {
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    if (ssl_ != nullptr) {
      std::size_t r = 0;
      if (SSL_read_ex(ssl_, out.data() + got, n - got, &r) != 1) return std::nullopt;
      got += r;
    } else {
      ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return std::nullopt;
      got += static_cast<std::size_t>(r);
    }
  }
  return out;
}

bool PeerChannel::write(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (ssl_ != nullptr) {
      std::size_t w = 0;
      if (SSL_write_ex(ssl_, bytes.data() + sent, bytes.size() - sent, &w) != 1) return false;
      sent += w;
    } else {
      ssize_t w = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      sent += static_cast<std::size_t>(w);
    }
  }
  return true;
}

bool PeerChannel::start_tls(const TlsServerOptions& options) {
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (options.max_version != 0) SSL_CTX_set_max_proto_version(ctx_, options.max_version);
  SSL_CTX_use_certificate(ctx_, options.identity.certificate.get());
  SSL_CTX_use_PrivateKey(ctx_, options.identity.key.get());
  X509_STORE* store = SSL_CTX_get_cert_store(ctx_);
  X509_STORE_add_cert(store, options.root.get());
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  ssl_ = SSL_new(ctx_);
  SSL_set_fd(ssl_, fd_);
  if (SSL_accept(ssl_) != 1) {
    ERR_clear_error();
    SSL_free(ssl_);
    ssl_ = nullptr;
    return false;
  }
  return true;
}

std::string PeerChannel::tls_version() const { return ssl_ != nullptr ? SSL_get_version(ssl_) : ""; }

Bytes PeerChannel::client_certificate_der() const {
  if (ssl_ == nullptr) return {};
  X509* peer = SSL_get1_peer_certificate(ssl_);
  if (peer == nullptr) return {};
  unsigned char* der = nullptr;
  int n = i2d_X509(peer, &der);
  Bytes out(der, der + n);
  OPENSSL_free(der);
  X509_free(peer);
  return out;
}

}  // namespace qv::test

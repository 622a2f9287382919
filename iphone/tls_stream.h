#pragma once
// A TLS client session (OpenSSL) over another ByteStream, which it owns.
#include <memory>
#include <optional>

#include <openssl/ssl.h>

#include "iphone/byte_stream.h"

namespace qv {

class TlsStream : public ByteStream {
 public:
  // Runs the handshake over the inner stream with an SSL made from the context. The context's
  // verification decides whether the peer is accepted.
  static std::variant<std::unique_ptr<TlsStream>, IoError> handshake(SSL_CTX* context, const char* server_name,
                                                                      std::unique_ptr<ByteStream> inner);
  ~TlsStream() override;

  IoResult read_some(std::uint8_t* buffer, std::size_t size) override;
  IoResult write_some(const std::uint8_t* data, std::size_t size) override;
  std::optional<IoError> flush() override;
  void shut_down() override;

  // For the BIO glue.
  ByteStream& inner() { return *inner_; }
  std::optional<IoError> inner_error;
  bool inner_eof = false;

 private:
  explicit TlsStream(std::unique_ptr<ByteStream> inner) : inner_(std::move(inner)) {}
  IoError failure(const char* what);
  std::unique_ptr<ByteStream> inner_;
  SSL* ssl_ = nullptr;
};

// The last OpenSSL error as text (and the queue cleared).
std::string openssl_error_text(const char* what);

}  // namespace qv

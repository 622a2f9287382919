/*
 * Runs a TLS client over any ByteStream by giving OpenSSL a custom BIO whose callbacks call the
 * inner stream. A write goes from write_some through SSL_write_ex to bio_write and on to the inner
 * stream; reads take the matching path. The callbacks can hand OpenSSL only a number, so they
 * leave the real cause in inner_error or inner_eof, which the TlsStream methods consult once the
 * SSL call has failed.
 */
#include "iphone/tls_stream.h"

#include <limits>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/err.h>

namespace qv {

namespace {

TlsStream* stream_of(BIO* bio) { return static_cast<TlsStream*>(BIO_get_data(bio)); }

// The retry flags stay clear because the inner stream does its own waiting: a failure here is
// final, not a request to call again.
int bio_read(BIO* bio, char* buffer, int size) {
  BIO_clear_retry_flags(bio);
  TlsStream* tls = stream_of(bio);
  IoResult r = tls->inner().read_some(reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size));
  if (auto* error = std::get_if<IoError>(&r)) {
    tls->inner_error = *error;
    return -1;
  }
  std::size_t n = std::get<std::size_t>(r);
  if (n == 0) tls->inner_eof = true;
  return static_cast<int>(n);
}

// Takes the whole block or fails, so OpenSSL never sees a partial write.
int bio_write(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  TlsStream* tls = stream_of(bio);
  if (auto error = write_all(tls->inner(), reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size))) {
    tls->inner_error = *error;
    return -1;
  }
  return size;
}

// OpenSSL flushes during the handshake and treats 0 as failure, so a good flush must return 1.
long bio_ctrl(BIO* bio, int command, long, void*) {
  if (command == BIO_CTRL_FLUSH) {
    TlsStream* tls = stream_of(bio);
    if (auto error = tls->inner().flush()) {
      tls->inner_error = *error;
      return 0;
    }
    return 1;
  }
  return 0;
}

int bio_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// Built once, on first use, and shared by every stream for the life of the process.
BIO_METHOD* stream_bio_method() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qv byte stream");
    BIO_meth_set_read(m, bio_read);
    BIO_meth_set_write(m, bio_write);
    BIO_meth_set_ctrl(m, bio_ctrl);
    BIO_meth_set_create(m, bio_create);
    return m;
  }();
  return method;
}

}  // namespace

// Reports the oldest queued error, then empties the queue so that leftovers do not colour a later
// call.
std::string openssl_error_text(const char* what) {
  unsigned long code = ERR_get_error();
  std::string text = what;
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  ERR_clear_error();
  return text;
}

std::variant<std::unique_ptr<TlsStream>, IoError> TlsStream::handshake(SSL_CTX* context, const char* server_name,
                                                                       std::unique_ptr<ByteStream> inner) {
  std::unique_ptr<TlsStream> tls(new TlsStream(std::move(inner)));
  tls->ssl_ = SSL_new(context);
  BIO* bio = tls->ssl_ != nullptr ? BIO_new(stream_bio_method()) : nullptr;
  if (bio == nullptr) return IoError::other(openssl_error_text("TLS set-up failed"));
  // The BIO keeps a raw pointer to this object. Moving the unique_ptr is fine, as the object
  // itself stays where it is.
  BIO_set_data(bio, tls.get());
  // Passing the same BIO for both directions hands over its single reference, so SSL_free releases
  // it.
  SSL_set_bio(tls->ssl_, bio, bio);
  SSL_set_tlsext_host_name(tls->ssl_, server_name);
  ERR_clear_error();
  int r = SSL_connect(tls->ssl_);
  if (r != 1) {
    IoError error = tls->inner_eof ? IoError{IoError::Kind::UnexpectedEof, 0, "tls handshake eof"}
                                   : tls->failure("TLS handshake failed");
    ERR_clear_error();
    return error;
  }
  return tls;
}

// Runs before the members are destroyed, so inner_ still exists while OpenSSL lets go of the BIO.
TlsStream::~TlsStream() {
  if (ssl_ != nullptr) SSL_free(ssl_);
}

// An error from the inner stream wins over OpenSSL's own, which would only be its consequence. It
// is handed out once and then reset.
IoError TlsStream::failure(const char* what) {
  if (inner_error) {
    IoError error = *inner_error;
    inner_error.reset();
    ERR_clear_error();
    return error;
  }
  return IoError::other(openssl_error_text(what));
}

IoResult TlsStream::read_some(std::uint8_t* buffer, std::size_t size) {
  std::size_t n = 0;
  // SSL_get_error looks at the thread's error queue, so an old entry would make it misjudge this
  // read.
  ERR_clear_error();
  int r = SSL_read_ex(ssl_, buffer, size, &n);
  if (r == 1) return n;
  int code = SSL_get_error(ssl_, r);
  // Phones often hang up without a closing alert: the stream has simply ended.
  if (code == SSL_ERROR_ZERO_RETURN || (inner_eof && !inner_error)) {
    ERR_clear_error();
    return std::size_t{0};
  }
  return failure("TLS read failed");
}

IoResult TlsStream::write_some(const std::uint8_t* data, std::size_t size) {
  std::size_t n = 0;
  ERR_clear_error();
  int r = SSL_write_ex(ssl_, data, size, &n);
  if (r == 1) return n;
  return failure("TLS write failed");
}

std::optional<IoError> TlsStream::flush() { return inner_->flush(); }

// The closing alert travels through the inner stream, so it has to go out before that stream is
// shut down.
void TlsStream::shut_down() {
  SSL_shutdown(ssl_);
  inner_->shut_down();
}

}  // namespace qv

#include "iphone/tls_session.h"

#include <cstring>
#include <memory>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "iphone/tls_stream.h"

namespace qv {

namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX, SSL_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// No key is ever unlocked with a password: this program has none to give and never asks.
int refuse_password(char*, int, int, void*) { return -1; }

X509Ptr certificate_from_der(const Bytes& der) {
  const unsigned char* p = der.data();
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (certificate != nullptr && p != der.data() + der.size()) {
    X509_free(certificate);
    return nullptr;
  }
  return X509Ptr(certificate);
}

bool is_private_key_label(const char* label) {
  return std::strcmp(label, "PRIVATE KEY") == 0 || std::strcmp(label, "RSA PRIVATE KEY") == 0 ||
         std::strcmp(label, "EC PRIVATE KEY") == 0 || std::strcmp(label, "ENCRYPTED PRIVATE KEY") == 0;
}

struct KeyBlock {
  bool found = false;
  std::string label;
  std::string header;  // a legacy encryption header, if any
  Bytes der;
};

// The first private-key block of a PEM text; blocks of other kinds before it are skipped.
// Returns false on a PEM syntax error.
bool first_private_key_block(const Bytes& pem, KeyBlock* block) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return false;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    ERR_clear_error();
    if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
      unsigned long error = ERR_peek_last_error();
      ERR_clear_error();
      // Running out of blocks is the normal end; anything else is malformed PEM.
      return ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
    }
    bool key = is_private_key_label(name);
    if (key) {
      block->found = true;
      block->label = name;
      block->header = header;
      block->der.assign(data, data + length);
    }
    OPENSSL_cleanse(data, static_cast<std::size_t>(length));
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (key) return true;
  }
}

PkeyPtr decode_private_key(const KeyBlock& block) {
  if (!block.header.empty() || block.label == "ENCRYPTED PRIVATE KEY") return nullptr;  // needs a password
  const unsigned char* p = block.der.data();
  auto length = static_cast<long>(block.der.size());
  if (block.label == "RSA PRIVATE KEY") return PkeyPtr(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, length));
  if (block.label == "EC PRIVATE KEY") return PkeyPtr(d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, length));
  return PkeyPtr(d2i_AutoPrivateKey(nullptr, &p, length));
}

struct DeviceCertificateCheck {
  const Bytes* device_certificate;
};

// The phone's certificate does not carry a host name and is not checked against a chain: it is
// accepted only when it is byte for byte the certificate recorded when the phone was paired.
// Handshake signatures are still verified by OpenSSL with that certificate's key.
int check_device_certificate(X509_STORE_CTX* store_context, void* arg) {
  const auto* check = static_cast<const DeviceCertificateCheck*>(arg);
  if (check == nullptr) return 0;  // no later verification is expected; refuse it
  X509* presented = X509_STORE_CTX_get0_cert(store_context);
  unsigned char* der = nullptr;
  int length = presented != nullptr ? i2d_X509(presented, &der) : -1;
  bool same = length >= 0 && static_cast<std::size_t>(length) == check->device_certificate->size() &&
              std::memcmp(der, check->device_certificate->data(), check->device_certificate->size()) == 0;
  OPENSSL_free(der);
  if (!same) {
    X509_STORE_CTX_set_error(store_context, X509_V_ERR_CERT_REJECTED);
    return 0;
  }
  X509_STORE_CTX_set_error(store_context, X509_V_OK);
  return 1;
}

}  // namespace

DeviceStatus start_tls_session(DeviceConnection& connection, const PairingRecord& pairing) {
  OPENSSL_init_ssl(0, nullptr);

  X509Ptr root = certificate_from_der(pairing.root_certificate);
  if (!root) return DeviceError::tls(openssl_error_text("root certificate refused"));

  KeyBlock key_block;
  bool pem_ok = first_private_key_block(pairing.host_private_key, &key_block);
  if (!pem_ok || !key_block.found) return DeviceError::of(DeviceErrorKind::PemParseFailed);

  SslCtxPtr context(SSL_CTX_new(TLS_client_method()));
  if (!context) return DeviceError::tls(openssl_error_text("TLS context failed"));
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_default_passwd_cb(context.get(), refuse_password);
  X509Ptr host = certificate_from_der(pairing.host_certificate);
  PkeyPtr key = decode_private_key(key_block);
  if (!host || !key || SSL_CTX_use_certificate(context.get(), host.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1 || SSL_CTX_check_private_key(context.get()) != 1)
    return DeviceError::tls(openssl_error_text("client identity refused"));

  // The record's root is the one trust anchor; no system roots are loaded.
  StorePtr store(X509_STORE_new());
  if (!store || X509_STORE_add_cert(store.get(), root.get()) != 1) {
    ERR_clear_error();
    return DeviceError::of(DeviceErrorKind::TlsVerifierBuildFailed);
  }
  SSL_CTX_set_cert_store(context.get(), store.release());
  DeviceCertificateCheck check{&pairing.device_certificate};
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(context.get(), check_device_certificate, &check);

  if (!connection.stream) return DeviceError::of(DeviceErrorKind::NoEstablishedConnection);
  std::unique_ptr<ByteStream> plain = std::move(connection.stream);
  auto result = TlsStream::handshake(context.get(), "Device", std::move(plain));
  // The check points at this call's record: drop it before the session outlives the call.
  SSL_CTX_set_cert_verify_callback(context.get(), check_device_certificate, nullptr);
  if (auto* error = std::get_if<IoError>(&result)) return DeviceError::socket(std::move(*error));
  connection.stream = std::move(std::get<std::unique_ptr<TlsStream>>(result));
  return {};
}

}  // namespace qv

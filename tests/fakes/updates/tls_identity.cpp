#include "fakes/updates/tls_identity.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace qv::test {

namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("making the test certificate failed: ") + what);
}

}  // namespace

TlsIdentity::TlsIdentity() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  CertPtr cert(X509_new());
  // Version 2 means X.509 v3, which extensions need. Validity starts a minute ago and ends in an
  // hour.
  check(cert && X509_set_version(cert.get(), 2) && ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) &&
            X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60) &&
            X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600) && X509_set_pubkey(cert.get(), key.get()),
        "certificate");
  // The name belongs to the certificate and must not be freed here. Used as the issuer too, it
  // makes the certificate self-issued.
  X509_NAME* name = X509_get_subject_name(cert.get());
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0) &&
            X509_set_issuer_name(cert.get(), name),
        "name");
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert.get(), cert.get(), nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    check(extension && X509_add_ext(cert.get(), extension, -1), "extension");
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
  }
  // Signed last, because the signature covers the names, dates and extensions set above.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

  certificate_file_ = folder_ / "test-ca.pem";
  FILE* out = std::fopen(certificate_file_.c_str(), "w");
  check(out && PEM_write_X509(out, cert.get()), "file");
  std::fclose(out);

  context_ = SSL_CTX_new(TLS_server_method());
  // The context takes its own references, so the key and certificate pointers may let go when the
  // constructor ends.
  check(context_ && SSL_CTX_use_certificate(context_, cert.get()) == 1 &&
            SSL_CTX_use_PrivateKey(context_, key.get()) == 1,
        "server context");
}

TlsIdentity::~TlsIdentity() { SSL_CTX_free(context_); }

}  // namespace qv::test

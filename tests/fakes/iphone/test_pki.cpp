/*
 * Makes X.509 identities in memory with OpenSSL. make_pki first builds a self-signed root, then
 * passes it as the issuer of three leaf certificates, so the root's key has to exist before the
 * others. test_pki keeps one such set for each kind of host key, other_test_pki keeps a separate
 * one, and both hand out references to statics that live until the program ends. The Identity
 * methods turn the OpenSSL objects into DER or PEM when asked.
 */
#include "fakes/iphone/test_pki.h"

#include <mutex>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace qv::test {

namespace {

std::shared_ptr<EVP_PKEY> make_key(KeyKind kind) {
  EVP_PKEY* key = kind == KeyKind::Rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("key generation failed");
  return {key, EVP_PKEY_free};
}

// The issuer is passed apart from the certificate because the extension context takes both; for
// the root they are the same object. X509_add_ext stores a copy (-1 appends it), so the local
// extension is still ours to free.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("extension failed");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Identity make_identity(const char* name, KeyKind kind, const Identity* issuer, long serial) {
  Identity id;
  id.key = make_key(kind);
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, the version that may carry
  // extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starting an hour in the past keeps the certificate valid when two clocks differ a little.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  // The root names itself as issuer, so its subject has to be filled in before this line.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer->certificate.get()) : subject);
  X509_set_pubkey(cert, id.key.get());
  X509* issuer_cert = issuer ? issuer->certificate.get() : cert;
  if (issuer == nullptr) {
    add_extension(cert, issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, issuer_cert, NID_basic_constraints, "critical,CA:FALSE");
  }
  EVP_PKEY* signer = issuer ? issuer->key.get() : id.key.get();
  // The signature covers everything set above, so any new field or extension must be added before
  // it.
  if (X509_sign(cert, signer, EVP_sha256()) == 0) throw std::runtime_error("signing failed");
  id.certificate.reset(cert, X509_free);
  return id;
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own memory, so the text is copied before the BIO is freed.
  // The caller must not use the BIO afterwards.
  long n = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return text;
}

TestPki make_pki(KeyKind host_key, long serial_base) {
  TestPki pki;
  pki.root = make_identity("Pairing Root", KeyKind::Ec, nullptr, serial_base);
  pki.host = make_identity("Host", host_key, &pki.root, serial_base + 1);
  pki.device = make_identity("Device", KeyKind::Ec, &pki.root, serial_base + 2);
  // Shares the device's common name and issuer and differs in key and serial, so a check of name
  // or chain alone accepts it.
  pki.impostor = make_identity("Device", KeyKind::Ec, &pki.root, serial_base + 3);
  return pki;
}

}  // namespace

Bytes Identity::certificate_der() const {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself, which is why OPENSSL_free releases
  // it.
  int n = i2d_X509(certificate.get(), &der);
  Bytes out(der, der + n);
  OPENSSL_free(der);
  return out;
}

std::string Identity::certificate_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate.get());
  return bio_text(bio);
}

std::string Identity::key_pem_pkcs8() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return bio_text(bio);
}

std::string Identity::key_pem_traditional() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey_traditional(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return bio_text(bio);
}

std::string Identity::public_key_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key.get());
  return bio_text(bio);
}

const TestPki& test_pki(KeyKind host_key) {
  static std::mutex lock;
  static std::unique_ptr<TestPki> ec, rsa;
  std::lock_guard guard(lock);
  auto& slot = host_key == KeyKind::Rsa ? rsa : ec;
  // Built under the lock, so parallel callers share one set. If make_pki throws, the slot stays
  // empty and the next call tries again. Serials run 1 to 4 for the elliptic-curve set and 100 to
  // 103 for the RSA one.
  if (!slot) slot = std::make_unique<TestPki>(make_pki(host_key, host_key == KeyKind::Rsa ? 100 : 1));
  return *slot;
}

const TestPki& other_test_pki() {
  static TestPki pki = make_pki(KeyKind::Ec, 200);
  return pki;
}

}  // namespace qv::test

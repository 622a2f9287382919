#pragma once
// TLS identities made at run time for the fake phone and the pairing record: a pairing root, the
// host (this computer), the device (the phone) and an impostor that the root also signed.
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "iphone/bytes.h"

namespace qv::test {

struct Identity {
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> certificate;

  Bytes certificate_der() const;
  std::string certificate_pem() const;
  std::string key_pem_pkcs8() const;
  // PKCS#1 ("RSA PRIVATE KEY") for RSA keys, SEC1 ("EC PRIVATE KEY") for elliptic-curve keys.
  std::string key_pem_traditional() const;
  std::string public_key_pem() const;
};

enum class KeyKind { Ec, Rsa };

struct TestPki {
  Identity root;
  Identity host;
  Identity device;
  Identity impostor;
};

// Made once per test program (RSA key generation is slow); host_key decides the host's key kind.
const TestPki& test_pki(KeyKind host_key = KeyKind::Ec);
// A second, unrelated root with its own host and device identities.
const TestPki& other_test_pki();

}  // namespace qv::test

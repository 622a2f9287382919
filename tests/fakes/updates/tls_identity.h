#pragma once
// A self-signed TLS certificate for 127.0.0.1, made at run time for one test, with its key.
// The certificate is also written to a PEM file that a client can be told to trust.
#include <filesystem>
#include <memory>

#include <openssl/ssl.h>

#include "fakes/common/temp_folder.h"

namespace qv::test {

class TlsIdentity {
 public:
  TlsIdentity();
  ~TlsIdentity();
  TlsIdentity(const TlsIdentity&) = delete;
  TlsIdentity& operator=(const TlsIdentity&) = delete;

  // A server context that presents this certificate.
  SSL_CTX* server_context() const { return context_; }
  const std::filesystem::path& certificate_file() const { return certificate_file_; }

 private:
  TempFolder folder_{"qv-tls"};
  std::filesystem::path certificate_file_;
  SSL_CTX* context_ = nullptr;
};

}  // namespace qv::test

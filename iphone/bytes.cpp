/*
 * Wipes through OPENSSL_cleanse, which the compiler does not optimize away.
 */
#include "iphone/bytes.h"

#include <openssl/crypto.h>

namespace qv {

void cleanse_memory(void* p, std::size_t n) noexcept {
  if (p != nullptr && n > 0) OPENSSL_cleanse(p, n);
}

}  // namespace qv

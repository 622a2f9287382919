#include "fakes/engine/copies_match.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

#include "fakes/engine/temp_tree.h"

namespace qv::test {
namespace fs = std::filesystem;

std::string file_sha256(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
  std::array<char, 1 << 16> buffer;
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
    EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<size_t>(in.gcount()));
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest.get(), sum, &length);
  static const char* const kHex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) text += {kHex[sum[i] >> 4], kHex[sum[i] & 15]};
  return text;
}

std::vector<std::string> copies_not_matching(const fs::path& sources, const fs::path& copies) {
  std::vector<std::string> wrong;
  for (const std::string& rel : files_below(sources)) {
    const std::string copy = file_sha256(copies / rel);
    if (copy.empty() || copy != file_sha256(sources / rel)) wrong.push_back(rel);
  }
  return wrong;
}

std::set<std::string> older_copies_in(const fs::path& backup_folder) {
  const fs::path older = backup_folder / "Older copies";
  if (!fs::exists(older)) return {};
  const std::vector<std::string> rels = files_below(older);
  return {rels.begin(), rels.end()};
}

}  // namespace qv::test

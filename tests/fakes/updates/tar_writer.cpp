/*
 * Builds each entry as a 512-byte header, then its bytes padded to a whole block, and ends the
 * archive with two zero blocks. Numbers go into the header as octal text.
 */
#include "fakes/updates/tar_writer.h"

#include <cstdio>
#include <cstring>

namespace qv::test {

namespace {

// Zero-padded octal digits filling all but the last byte of the field (left NUL).
void put_octal(char* field, size_t width, unsigned long long value) {
  // Filled from the right: 0755 in a field of 8 gives "0000755" and the NUL.
  for (size_t i = width - 1; i-- > 0; value /= 8) field[i] = static_cast<char>('0' + value % 8);
}

}  // namespace

std::string make_tar(const std::vector<TarEntry>& entries) {
  std::string out;
  for (const auto& entry : entries) {
    char header[512] = {};
    std::strncpy(header, entry.name.c_str(), 100);
    put_octal(header + 100, 8, entry.mode);
    put_octal(header + 108, 8, 0);
    put_octal(header + 116, 8, 0);
    put_octal(header + 124, 12, entry.bytes.size());
    put_octal(header + 136, 12, 1765872000);
    // The checksum is taken with its own field read as spaces, so they go in before the sum.
    std::memset(header + 148, ' ', 8);
    header[156] = entry.type;
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    std::snprintf(header + 148, 8, "%06o", sum);
    out.append(header, sizeof header);
    out += entry.bytes;
    // 11 bytes get 501 zeros; exactly 512 get none.
    out.append((512 - entry.bytes.size() % 512) % 512, '\0');
  }
  out.append(1024, '\0');
  return out;
}

}  // namespace qv::test

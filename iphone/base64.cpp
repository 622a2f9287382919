/*
 * Turns bytes into base64 text three at a time and reads such text back four characters at a time.
 * Both directions rest on one alphabet: the encoder indexes it, the decoder looks characters up in
 * a reverse table built from it at compile time.
 */
#include "iphone/base64.h"

#include <array>

namespace qv {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  // -1 marks a character outside the alphabet; 0 would not do, because it is the value of "A".
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = make_decode_table();

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string base64_encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    std::uint32_t chunk = std::uint32_t{data[i]} << 16;
    if (i + 1 < size) chunk |= std::uint32_t{data[i + 1]} << 8;
    if (i + 2 < size) chunk |= data[i + 2];
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < size ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

std::optional<Bytes> base64_decode(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t chunk = 0;
  int filled = 0;   // sextets in the current group
  int padding = 0;  // "=" seen
  for (char c : text) {
    if (is_ascii_space(c)) continue;
    if (c == '=') {
      if (filled < 2) return std::nullopt;
      ++padding;
      ++filled;
    } else {
      int v = kDecode[static_cast<unsigned char>(c)];
      if (v < 0 || padding > 0) return std::nullopt;
      chunk = (chunk << 6) | static_cast<std::uint32_t>(v);
      ++filled;
    }
    if (filled == 4) {
      // Moves a short group up to 24 bits: "TQ==" gives 19 and 16, so 0x4D0, shifted by 12 to
      // 0x4D0000, whose top byte is the single output "M".
      chunk <<= 6 * padding;
      out.push_back(static_cast<std::uint8_t>(chunk >> 16));
      if (padding < 2) out.push_back(static_cast<std::uint8_t>(chunk >> 8));
      if (padding < 1) out.push_back(static_cast<std::uint8_t>(chunk));
      if (padding > 0) {
        filled = -100;  // nothing may follow the padded group
        continue;
      }
      chunk = 0;
      filled = 0;
    }
  }
  // Empty input ends here with an empty result; a group left unfinished is refused.
  if (filled == 0 || filled == -100) return out;
  return std::nullopt;
}

}  // namespace qv

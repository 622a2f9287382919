// Network share addresses as a user types them: each part that becomes a path or a mount
// argument is one plain name.
#include <algorithm>
#include <string>

#include "common/text.h"
#include "fuzz_check.h"
#include "mac/share_address.h"

namespace {

bool plain_part(const std::string& part) {
  return !part.empty() && part != "." && part != ".." && part.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const std::string_view typed = fuzz::as_text(data, size);
  const auto address = parse_share_address(typed);
  if (!address) return 0;
  QV_FUZZ_CHECK(plain_part(address->server), "the server is one plain name");
  QV_FUZZ_CHECK(address->server.find('@') == std::string::npos, "the server comes after any user name");
  QV_FUZZ_CHECK(trim_unicode(address->server) == address->server, "no blank stands around the server");
  QV_FUZZ_CHECK(std::none_of(address->server.begin(), address->server.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
                "the server holds no control character");
  QV_FUZZ_CHECK(plain_part(address->share), "the share is one plain name");
  for (const std::string& folder : address->folders) QV_FUZZ_CHECK(plain_part(folder), "each folder is one plain name");
  // Quotes around the whole address are dropped as typed; names holding one are left aside here.
  if ((address->server + address->share).find('"') != std::string::npos) return 0;
  const std::string text = share_address_text(*address);
  const auto again = parse_share_address(text);
  QV_FUZZ_CHECK(again && again->server == address->server && again->share == address->share,
                "the address as the program writes it names the same share");
  return 0;
}

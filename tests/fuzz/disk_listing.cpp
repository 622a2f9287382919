// What the disk utility prints about a device, read for the few facts the drive list needs.
#include <string>

#include "app/system_info.h"
#include "fuzz_check.h"
#include "mac/disk_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const std::string_view listing = fuzz::as_text(data, size);
  const DiskFacts facts = disk_facts_from_plist(listing);
  QV_FUZZ_CHECK(!facts.internal || listing.find("<true/>") != std::string_view::npos, "a fact is read, not made up");
  for (const std::string_view key : {"BusProtocol", "VirtualOrPhysical", "DeviceNode"}) {
    if (const auto value = plist_string_value(listing, key)) {
      QV_FUZZ_CHECK(listing.find(*value) != std::string_view::npos, "a value is text of the listing");
      QV_FUZZ_CHECK(value->find("</string>") == std::string::npos, "a value ends at its element's end");
    }
  }
  // The same tool's listing of the platform device gives the hardware id a backup folder's mark keeps.
  const std::string uuid = platform_uuid_in(listing);
  QV_FUZZ_CHECK(uuid.size() <= 64 && uuid.find_first_not_of("0123456789abcdefABCDEF-") == std::string::npos,
                "a hardware id is a short run of hexadecimal digits and hyphens");
  QV_FUZZ_CHECK(listing.find(uuid) != std::string_view::npos, "a hardware id is text of the listing");
  return 0;
}

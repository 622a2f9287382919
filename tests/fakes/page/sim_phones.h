#pragma once
// Simulated phones for the real qv-phone helper that the program under test starts: one folder per
// phone, plugged in and out by the test. Pass env() to the program (with the world's own).
//
//   qv::test::SimPhones phones;
//   phones.plug("ann", {{"name", "Ann's iPhone"}, {"product", "iPhone"}}, {{"DCIM/IMG_1.JPG", "jpeg"}}, true);
//   phones.set_needs_ok("ann", false);  // the phone allows this computer now
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/common/temp_folder.h"

namespace qv::test {

class SimPhones {
 public:
  SimPhones();

  std::map<std::string, std::string> env() const;
  // Its media files and markers first, then its description, so the helper never sees half a phone.
  void plug(const std::string& folder, const nlohmann::ordered_json& device,
            const std::vector<std::pair<std::string, std::string>>& media, bool needs_ok = false) const;
  void set_needs_ok(const std::string& folder, bool on) const;
  std::filesystem::path media(const std::string& folder) const { return folder_ / folder / "media"; }

 private:
  TempFolder folder_;
};

}  // namespace qv::test

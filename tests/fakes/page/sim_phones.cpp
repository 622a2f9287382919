#include "fakes/page/sim_phones.h"
#include "fakes/common/build_folders.h"

namespace qv::test {

SimPhones::SimPhones() : folder_("qv-sim-phones") {}

std::map<std::string, std::string> SimPhones::env() const {
  return {{"QV_HELPER_PATH", test::program_folder() + "/qv-phone"},
          {"QV_PHONE_SIM_DIR", folder_.path().string()},
          {"QV_PHONE_TIME_SCALE", "20"}};
}

void SimPhones::plug(const std::string& folder, const nlohmann::ordered_json& device,
                     const std::vector<std::pair<std::string, std::string>>& media, bool needs_ok) const {
  const std::filesystem::path phone = folder_ / folder;
  std::filesystem::create_directories(phone / "media");
  for (const auto& [path, bytes] : media) write_test_file(phone / "media" / path, bytes);
  if (needs_ok) write_test_file(phone / "needs-ok", "");
  write_test_file(folder_ / ".device.json", device.dump());
  std::filesystem::rename(folder_ / ".device.json", phone / "device.json");
}

void SimPhones::set_needs_ok(const std::string& folder, bool on) const {
  if (on) {
    write_test_file(folder_ / folder / "needs-ok", "");
  } else {
    std::filesystem::remove(folder_ / folder / "needs-ok");
  }
}

}  // namespace qv::test

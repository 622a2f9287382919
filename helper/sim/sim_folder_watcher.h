#pragma once
// Drives simulated cameras from a folder (QV_PHONE_SIM_DIR): each sub-folder holding a "device.json"
// is a plugged-in device. The folder is read again at every poll, so adding or removing a sub-folder
// plugs or unplugs a device. The format is described in README ("Simulated phones for qv-phone").
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "helper/run_loop.h"
#include "helper/sim/sim_camera.h"
#include "helper/sim/sim_device_browser.h"

namespace qv {

inline constexpr auto kSimFolderPollInterval = std::chrono::milliseconds(500);

class SimFolderWatcher {
 public:
  SimFolderWatcher(RunLoop& loop, SimDeviceBrowser& browser, std::filesystem::path root);
  // Reads the folder now and then at every poll interval.
  void start();
  void poll();

 private:
  // The device in this sub-folder, plugging it in when it is new; none when it is not (yet) one.
  std::shared_ptr<SimCamera> device_in(const std::filesystem::path& folder);
  void refresh(SimCamera& camera, const std::filesystem::path& folder);
  // Says once on standard error why a sub-folder is not a device, so a test's author can see it.
  void tell_problem(const std::string& folder_name, const std::string& problem);

  RunLoop& loop_;
  SimDeviceBrowser& browser_;
  std::filesystem::path root_;
  std::map<std::string, std::shared_ptr<SimCamera>> plugged_;  // by sub-folder name
  std::map<std::string, std::string> told_problems_;            // by sub-folder name
};

}  // namespace qv

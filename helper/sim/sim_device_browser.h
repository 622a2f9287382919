#pragma once
// A device browser over simulated cameras: plugging and unplugging one is reported on the run loop.
#include <cstdint>
#include <memory>
#include <vector>

#include "helper/device/device_browser.h"
#include "helper/run_loop.h"
#include "helper/sim/sim_camera.h"

namespace qv {

class SimDeviceBrowser final : public DeviceBrowser {
 public:
  explicit SimDeviceBrowser(RunLoop& loop);

  void plug(const std::shared_ptr<SimCamera>& camera);
  void unplug(const std::shared_ptr<SimCamera>& camera);

  void set_delegate(std::weak_ptr<DeviceBrowserDelegate> delegate) override;
  void set_device_type_mask(std::uint32_t mask) override { mask_ = mask; }
  void start() override;

 private:
  // Simulated devices are all cameras on this computer.
  bool reports_cameras() const;
  void report(const std::shared_ptr<SimCamera>& camera, bool added);

  RunLoop& loop_;
  std::weak_ptr<DeviceBrowserDelegate> delegate_;
  std::uint32_t mask_ = 0;
  bool started_ = false;
  std::vector<std::shared_ptr<SimCamera>> plugged_;
};

}  // namespace qv

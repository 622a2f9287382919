/*
 * Keeps the list of plugged simulated cameras and posts their arrivals and removals to the
 * delegate through the run loop. Reports pass only once the browser is started and the mask holds
 * both the camera and the local bit, so set the mask and delegate before start().
 */
#include "helper/sim/sim_device_browser.h"

#include <algorithm>

namespace qv {

SimDeviceBrowser::SimDeviceBrowser(RunLoop& loop) : loop_(loop) {}

void SimDeviceBrowser::set_delegate(std::weak_ptr<DeviceBrowserDelegate> delegate) {
  delegate_ = std::move(delegate);
}

bool SimDeviceBrowser::reports_cameras() const {
  return started_ && (mask_ & kDeviceTypeCamera) && (mask_ & kDeviceLocationLocal);
}

void SimDeviceBrowser::report(const std::shared_ptr<SimCamera>& camera, bool added) {
  if (!reports_cameras()) return;
  // The delegate is fixed at posting time and held weakly, while the captured camera stays alive
  // until its report has run.
  std::weak_ptr<DeviceBrowserDelegate> weak = delegate_;
  loop_.post([weak, camera, added] {
    auto delegate = weak.lock();
    if (!delegate) return;
    std::shared_ptr<Device> device = camera;
    if (added) {
      delegate->device_added(device);
    } else {
      delegate->device_removed(device);
    }
  });
}

void SimDeviceBrowser::plug(const std::shared_ptr<SimCamera>& camera) {
  camera->set_plugged(true);
  plugged_.push_back(camera);
  report(camera, true);
}

void SimDeviceBrowser::unplug(const std::shared_ptr<SimCamera>& camera) {
  auto found = std::ranges::find(plugged_, camera);
  if (found == plugged_.end()) return;
  plugged_.erase(found);
  camera->set_plugged(false);
  report(camera, false);
}

void SimDeviceBrowser::start() {
  if (started_) return;
  started_ = true;
  // Cameras plugged before the start were held back by reports_cameras(), so they are announced
  // now.
  for (const auto& camera : plugged_) report(camera, true);
}

}  // namespace qv

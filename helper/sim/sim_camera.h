#pragma once
// A simulated camera device: its facts, its media files, a session that becomes ready after a set
// delay, access restriction, and downloads that copy a file in chunks, each step on the run loop.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helper/device/camera_device.h"
#include "helper/run_loop.h"

namespace qv {

// What a copy that cannot read its file reports.
inline constexpr const char* kSimReadFailure = "The file could not be read from the phone.";

struct SimDownloadFault {
  enum class Kind { fail, stall };
  Kind kind = Kind::fail;
  std::string message;  // the reason a failing download gives
};

class SimCamera final : public CameraDevice, public std::enable_shared_from_this<SimCamera> {
 public:
  // Catalogue path that makes a fault apply to every file.
  static constexpr const char* kEveryFile = "*";

  SimCamera(RunLoop& loop, DeviceFacts facts);

  // What the simulation is set to; each change takes effect at once. Files of the old list that
  // the new one does not list as they were are reported removed, as a phone reports deleted files.
  void set_media(std::optional<std::vector<CameraItemPtr>> items);
  void set_ready_delay(ClockSpan delay) { ready_delay_ = delay; }
  // Tells the delegate when the restriction changes. A restricted device lists no media files.
  void set_access_restricted(bool restricted);
  // Faults by catalogue path, or kEveryFile. A stalled copy whose stall is no longer set starts again.
  void set_download_faults(std::map<std::string, SimDownloadFault> faults);
  void set_download_chunk_bytes(std::size_t bytes) { chunk_bytes_ = bytes == 0 ? 1 : bytes; }
  bool session_open() const { return session_open_; }
  // Set by the browser: an unplugged device closes its session and fails the copies under way.
  void set_plugged(bool plugged);

  const DeviceFacts& facts() const override { return facts_; }
  std::shared_ptr<CameraDevice> as_camera() override { return shared_from_this(); }
  void set_delegate(std::weak_ptr<CameraDeviceDelegate> delegate) override;
  void request_open_session() override;
  void request_close_session() override;
  std::optional<std::vector<CameraItemPtr>> media_files() const override;
  void request_download(const CameraFilePtr& file, const DownloadOptions& options,
                        std::weak_ptr<DownloadDelegate> delegate) override;

 private:
  struct Download;
  // Calls the delegate on the run loop, with whatever delegate is set by then.
  void notify(void (CameraDeviceDelegate::*callback)(const std::shared_ptr<CameraDevice>&));
  void notify_removed(std::vector<CameraItemPtr> items);
  // A copy found its file gone from the phone: the list drops it at once, as the framework's would.
  void forget_file(const CameraFile& file);
  std::optional<SimDownloadFault> fault_for(const CameraFile& file) const;
  bool stalls(const CameraFile& file) const;
  void start_download(const std::shared_ptr<Download>& download);
  void continue_download(const std::shared_ptr<Download>& download);
  static void finish_download(const std::shared_ptr<Download>& download, DownloadResult result);

  RunLoop& loop_;
  DeviceFacts facts_;
  std::weak_ptr<CameraDeviceDelegate> delegate_;
  std::optional<std::vector<CameraItemPtr>> media_;
  ClockSpan ready_delay_{};
  std::optional<RunLoop::TimerId> pending_ready_;
  bool session_open_ = false;
  bool restricted_ = false;
  bool plugged_ = false;
  std::map<std::string, SimDownloadFault> faults_;
  std::vector<std::shared_ptr<Download>> stalled_;  // go on when their stall is lifted; fail when unplugged
  std::size_t chunk_bytes_ = 1024 * 1024;
};

}  // namespace qv

#pragma once
// The one object that follows the camera devices on USB: it announces them, waits for their list of
// media files to settle, sends each catalogue and downloads single files on request.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "helper/device/camera_device.h"
#include "helper/device/device_browser.h"
#include "helper/run_loop.h"

namespace qv {

inline constexpr auto kSettleInterval = std::chrono::milliseconds(2000);
inline constexpr auto kEmptyCatalogRetryDelay = std::chrono::milliseconds(5000);
inline constexpr auto kSessionReopenDelay = std::chrono::milliseconds(1000);
inline constexpr const char* kPhoneGoneMessage = "The phone is not connected any more.";
// Downloads whose requested name is kept for their "got"; beyond this the oldest one's is dropped.
inline constexpr std::size_t kMaxNamedDownloads = 64;

class Helper final : public DeviceBrowserDelegate,
                     public CameraDeviceDelegate,
                     public DownloadDelegate,
                     public std::enable_shared_from_this<Helper> {
 public:
  // Takes one whole event line, line feed included.
  using EventSink = std::function<void(const std::string& line)>;
  // Ends the program with status 0.
  using QuitHook = std::function<void()>;

  // Everything runs on the loop's thread; the loop and the browser outlive the helper.
  static std::shared_ptr<Helper> create(RunLoop& loop, DeviceBrowser& browser, EventSink sink,
                                        QuitHook quit);

  // Becomes the browser's delegate, asks for local cameras and starts browsing.
  void start();
  // Runs one command line (without its line end).
  void command(std::string_view line);
  void get(const std::string& helper_id, std::int64_t index, const std::string& folder,
           const std::string& file_name);
  void rescan(const std::string& helper_id);

  void device_added(const std::shared_ptr<Device>& device) override;
  void device_removed(const std::shared_ptr<Device>& device) override;
  void device_ready(const std::shared_ptr<CameraDevice>& device) override;
  void access_restriction_enabled(const std::shared_ptr<CameraDevice>& device) override;
  void access_restriction_removed(const std::shared_ptr<CameraDevice>& device) override;
  void items_removed(const std::shared_ptr<CameraDevice>& device, const std::vector<CameraItemPtr>& items) override;
  void download_progress(const CameraFile& file, std::uint64_t received,
                         std::uint64_t expected) override;
  void download_finished(const CameraFile& file, const DownloadResult& result) override;

 private:
  // A download under way and the file name its "get" asked for. Holding the file keeps its address
  // from passing to another file while the name waits for its completion.
  struct NamedDownload {
    CameraFilePtr file;
    std::string helper_id;
    std::string name;
  };

  struct SettleCount {
    std::int64_t last = -1;
    std::int64_t equal_ticks = 0;
  };

  Helper(RunLoop& loop, DeviceBrowser& browser, EventSink sink, QuitHook quit);
  void emit(const nlohmann::json& event);
  void describe(const CameraDevice& device);
  void send_catalog(const std::shared_ptr<CameraDevice>& device);
  void stop_settle_timer(const std::string& helper_id);
  // One settle tick for the device; false stops its timer.
  bool settle_tick(const std::string& helper_id);
  // A failure names the file asked for; `gone` says the phone no longer has that file.
  void send_failure(const std::string& message, const std::string& file_name, bool gone = false);
  void remember_download(const CameraFilePtr& file, const std::string& helper_id, const std::string& file_name);
  // The oldest download of this file still under way, forgotten once taken; none when not known.
  std::optional<NamedDownload> take_download(const CameraFile& file);

  RunLoop& loop_;
  DeviceBrowser& browser_;
  EventSink sink_;
  QuitHook quit_;
  std::map<std::string, std::shared_ptr<CameraDevice>> cams_;
  std::map<std::string, std::vector<CameraFilePtr>> files_;
  std::map<std::string, SettleCount> settle_;
  std::map<std::string, RunLoop::TimerId> timers_;
  // Files of the device's last catalogue that it has since lost, as the catalogue listed them
  // (catalog_entry_key); never more than that catalogue holds.
  std::map<std::string, std::unordered_set<std::string>> gone_;
  std::deque<NamedDownload> downloads_;
};

}  // namespace qv

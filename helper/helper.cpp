/*
 * Turns device callbacks and command lines into JSON events for the sink. A USB camera's arrival
 * opens a session; once it is ready, a timer polls the file count until it settles, then the
 * catalogue goes out and the same list is kept. A "get" picks from that list by index, and its
 * outcome comes back through the download callbacks. The per-device maps are keyed by
 * helper_id_of, so a device's id must read the same in each callback. An empty catalogue, a lifted
 * restriction or a "rescan" closes and reopens the session, which leads back to device_ready.
 */
#include "helper/helper.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "common/text.h"
#include "helper/catalog_entry.h"
#include "helper/catalog_pieces.h"
#include "helper/command_line.h"
#include "helper/device_identity.h"
#include "helper/download_target.h"
#include "helper/event_line.h"

namespace qv {

using nlohmann::json;

// Hands out a shared_ptr because weak_from_this() is empty for an object that no shared_ptr owns,
// and the delegates and timers below depend on it.
std::shared_ptr<Helper> Helper::create(RunLoop& loop, DeviceBrowser& browser, EventSink sink,
                                       QuitHook quit) {
  return std::shared_ptr<Helper>(new Helper(loop, browser, std::move(sink), std::move(quit)));
}

Helper::Helper(RunLoop& loop, DeviceBrowser& browser, EventSink sink, QuitHook quit)
    : loop_(loop), browser_(browser), sink_(std::move(sink)), quit_(std::move(quit)) {}

void Helper::start() {
  // Set before start(), so the browser has a delegate from the first device it finds.
  browser_.set_delegate(weak_from_this());
  browser_.set_device_type_mask(kDeviceTypeCamera | kDeviceLocationLocal);
  browser_.start();
}

void Helper::emit(const json& event) {
  // An event that cannot be serialised is dropped without a line.
  if (auto line = event_line(event)) sink_(*line);
}

void Helper::command(std::string_view line) {
  // An IgnoredLine matches none of the branches, so an unknown or incomplete command does nothing
  // and gets no answer.
  std::visit(
      [this](const auto& parsed) {
        using Kind = std::decay_t<decltype(parsed)>;
        if constexpr (std::is_same_v<Kind, GetCommand>) {
          get(parsed.helper_id, parsed.index, parsed.folder, parsed.file_name);
        } else if constexpr (std::is_same_v<Kind, RescanCommand>) {
          rescan(parsed.helper_id);
        } else if constexpr (std::is_same_v<Kind, QuitCommand>) {
          quit_();
        }
      },
      parse_command(line));
}

// Sent on arrival and again when the session is ready. The facts are read afresh, so the second
// event carries whatever the device tells by then.
void Helper::describe(const CameraDevice& device) {
  const DeviceFacts& facts = device.facts();
  emit({{"ev", "device"},
        {"id", helper_id_of(facts)},
        {"name", utf8_lossy(facts.name.value_or(""))},
        {"vid", facts.usb_vendor_id},
        {"pid", facts.usb_product_id},
        {"serial", utf8_lossy(facts.serial_number.value_or(""))},
        {"kind", device_kind_of(facts)},
        {"product", utf8_lossy(facts.product_kind.value_or(""))}});
}

void Helper::device_added(const std::shared_ptr<Device>& device) {
  std::shared_ptr<CameraDevice> camera = device->as_camera();
  if (!camera) return;
  const DeviceFacts& facts = camera->facts();
  if (!facts.transport_type || *facts.transport_type != kUsbTransport) return;
  std::string id = helper_id_of(facts);
  cams_[id] = camera;
  // The delegate must be in place before the session is requested, since device_ready arrives
  // through it.
  camera->set_delegate(weak_from_this());
  describe(*camera);
  emit({{"ev", "looking"}, {"id", id}});
  camera->request_open_session();
}

void Helper::device_ready(const std::shared_ptr<CameraDevice>& device) {
  std::string id = helper_id_of(device->facts());
  describe(*device);
  // A reopened session starts counting from scratch, and the old timer is cancelled before its
  // handle is overwritten; otherwise two timers would feed the same count.
  settle_[id] = SettleCount{};
  stop_settle_timer(id);
  // The timer holds a weak pointer, so it does not keep the helper alive and returns false once
  // the helper is gone.
  std::weak_ptr<Helper> weak = weak_from_this();
  timers_[id] = loop_.every(kSettleInterval, [weak, id] {
    auto helper = weak.lock();
    return helper && helper->settle_tick(id);
  });
}

void Helper::stop_settle_timer(const std::string& helper_id) {
  if (auto timer = timers_.find(helper_id); timer != timers_.end()) loop_.cancel(timer->second);
}

bool Helper::settle_tick(const std::string& helper_id) {
  auto camera = cams_.find(helper_id);
  if (camera == cams_.end()) return false;
  auto media = camera->second->media_files();
  auto count = static_cast<std::int64_t>(media ? media->size() : 0);
  SettleCount& settle = settle_[helper_id];
  // Counts how often in a row the number of files stayed the same. Readings of 40, 90, 90, 90 give
  // 0, 1 and 2 for the three 90s, and the catalogue goes out at the last; a change starts over at
  // 0.
  settle.equal_ticks = settle.last == count ? settle.equal_ticks + 1 : 0;
  settle.last = count;
  if (settle.equal_ticks < 2) return true;
  loop_.cancel(timers_[helper_id]);
  send_catalog(camera->second);
  return false;
}

void Helper::send_catalog(const std::shared_ptr<CameraDevice>& device) {
  std::string id = helper_id_of(device->facts());
  std::vector<CameraFilePtr> list;
  if (auto media = device->media_files()) {
    for (const CameraItemPtr& item : *media) {
      // Shares ownership with the item while pointing at its file part. Folders and null items are
      // left out, so positions count files alone.
      if (item && item->as_file()) list.emplace_back(item, item->as_file());
    }
  }
  json entries = json::array();
  for (const CameraFilePtr& file : list) entries.push_back(catalog_entry_json(*file));
  // Read before the list is moved away on the next line. The kept list has the order of the
  // entries sent, which is what makes the index in a later "get" name the right file.
  bool empty = list.empty();
  files_[id] = std::move(list);
  // The new list replaces the one these losses were noted against.
  gone_.erase(id);
  // In pieces, so no line grows with the number of files: every piece but the last is a
  // "catalog_part", and the last one, the "catalog", says the list is whole. A piece after the
  // first names the position of its first entry ("at"), so the program sees whether one is missing.
  std::vector<CatalogPiece> pieces = catalog_pieces(std::move(entries));
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    emit({{"ev", "catalog_part"}, {"id", id}, {"at", pieces[i].at}, {"files", std::move(pieces[i].files)}});
  }
  json last = {{"ev", "catalog"}, {"id", id}, {"files", std::move(pieces.back().files)}};
  // A catalogue in one piece has no "at". Cut at entry 20000, it is a "catalog_part" at 0 and then
  // a "catalog" at 20000.
  if (pieces.back().at > 0) last["at"] = pieces.back().at;
  emit(last);
  if (empty) {
    // A phone that has not allowed access yet shows nothing: look again while it stays plugged in.
    std::weak_ptr<Helper> weak = weak_from_this();
    // If the phone is unplugged meanwhile, rescan finds no camera under this id and does nothing.
    loop_.after(kEmptyCatalogRetryDelay, [weak, id] {
      if (auto helper = weak.lock()) helper->rescan(id);
    });
  }
}

void Helper::rescan(const std::string& helper_id) {
  auto camera = cams_.find(helper_id);
  if (camera == cams_.end()) return;
  emit({{"ev", "looking"}, {"id", helper_id}});
  std::shared_ptr<CameraDevice> device = camera->second;
  // Closing comes first and reopening after a delay; the fresh session's device_ready then starts
  // the settling and sends a new catalogue.
  device->request_close_session();
  // The same device object, even if it is removed in between.
  loop_.after(kSessionReopenDelay, [device] { device->request_open_session(); });
}

void Helper::access_restriction_enabled(const std::shared_ptr<CameraDevice>& device) {
  emit({{"ev", "locked"}, {"id", helper_id_of(device->facts())}, {"on", true}});
}

void Helper::access_restriction_removed(const std::shared_ptr<CameraDevice>& device) {
  std::string id = helper_id_of(device->facts());
  emit({{"ev", "locked"}, {"id", id}, {"on", false}});
  rescan(id);
}

void Helper::items_removed(const std::shared_ptr<CameraDevice>& device, const std::vector<CameraItemPtr>& items) {
  const std::string id = helper_id_of(device->facts());
  const auto listed = files_.find(id);
  // Before a catalogue has been sent there is no list that a loss could refer to.
  if (listed == files_.end()) return;
  std::unordered_set<std::string>& gone = gone_[id];
  for (const CameraItemPtr& item : items) {
    const CameraFile* file = item ? item->as_file() : nullptr;
    // Stored as text keys, so download_finished can look a file up by its path, size and time
    // rather than by object. The set never outgrows the catalogue, however many removals are
    // reported.
    if (file && gone.size() < listed->second.size()) gone.insert(catalog_entry_key(*file));
  }
}

void Helper::device_removed(const std::shared_ptr<Device>& device) {
  std::string id = helper_id_of(device->facts());
  stop_settle_timer(id);
  cams_.erase(id);
  files_.erase(id);
  gone_.erase(id);
  emit({{"ev", "removed"}, {"id", id}});
}

// A failure names the file it was asked for, as a success names the one it saved: the main
// program can then tell a late answer to an earlier "get" from the answer to its latest one.
// A file the phone lost since its catalogue failed because it is gone (deleted or changed), not
// because the phone refused it: "gone" says so.
void Helper::send_failure(const std::string& message, const std::string& file_name, bool gone) {
  json event = {{"ev", "got"}, {"ok", false}, {"msg", message}, {"path", file_name}};
  if (gone) event["gone"] = true;
  emit(event);
}

void Helper::remember_download(const CameraFilePtr& file, const std::string& helper_id, const std::string& file_name) {
  // At the limit the oldest request is forgotten; if it fails later, its failure carries an empty
  // path and no "gone".
  if (downloads_.size() >= kMaxNamedDownloads) downloads_.pop_front();
  downloads_.push_back({file, helper_id, file_name});
}

std::optional<Helper::NamedDownload> Helper::take_download(const CameraFile& file) {
  auto found = std::find_if(downloads_.begin(), downloads_.end(), [&file](const NamedDownload& download) {
    // Matches by address, not by content. The stored pointer keeps the file alive, so its address
    // cannot pass to another file meanwhile. If one file was asked for twice, the older request is
    // taken first.
    return download.file.get() == &file;
  });
  if (found == downloads_.end()) return std::nullopt;
  NamedDownload download = std::move(*found);
  downloads_.erase(found);
  return download;
}

void Helper::get(const std::string& helper_id, std::int64_t index, const std::string& folder,
                 const std::string& file_name) {
  auto camera = cams_.find(helper_id);
  auto list = files_.find(helper_id);
  // An unreadable index arrives as -1 and is refused here. The sign is tested before the cast,
  // which would turn a negative index into a huge one.
  if (camera == cams_.end() || list == files_.end() || index < 0 ||
      static_cast<std::uint64_t>(index) >= list->second.size()) {
    send_failure(kPhoneGoneMessage, file_name);
    return;
  }
  if (auto refusal = download_target_refusal(folder, file_name)) {
    send_failure(*refusal, file_name);
    return;
  }
  CameraFilePtr file = list->second[static_cast<std::size_t>(index)];
  // Remembered before the request goes out, so even an immediate answer finds its name.
  remember_download(file, helper_id, file_name);
  DownloadOptions options{folder, file_name, true};
  camera->second->request_download(file, options, weak_from_this());
}

void Helper::download_progress(const CameraFile&, std::uint64_t received, std::uint64_t) {
  emit({{"ev", "bytes"}, {"n", received}});
}

void Helper::download_finished(const CameraFile& file, const DownloadResult& result) {
  // Taken on success too, so an answered request leaves the queue.
  const std::optional<NamedDownload> asked = take_download(file);
  if (result.error) {
    // Without a remembered request the device is unknown, so "gone" cannot be told and stays out
    // of the event.
    const auto gone = asked ? gone_.find(asked->helper_id) : gone_.end();
    send_failure(*result.error, asked ? asked->name : std::string(),
                 gone != gone_.end() && gone->second.contains(catalog_entry_key(file)));
    return;
  }
  // The path is empty when the device does not report the saved name.
  emit({{"ev", "got"}, {"ok", true}, {"path", result.saved_filename.value_or("")}});
}

}  // namespace qv

/*
 * Plays the part of a connected phone by turning each request into tasks on the run loop, with no
 * lock of its own. A download passes from request_download to start_download, which checks faults
 * and opens both ends, then to continue_download, which copies one chunk and posts itself again
 * until the end. Each way out goes through finish_download, except that a stalled copy is parked
 * in stalled_ until set_download_faults or set_plugged takes it out. Plugged state and faults are
 * looked at again as a copy goes on, so changing them affects copies already begun.
 */
#include "helper/sim/sim_camera.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>
#include <utility>

#include "helper/catalog_entry.h"
#include "helper/sim/download_file_writer.h"
#include "helper/sim/sim_media.h"

namespace qv {

namespace {
constexpr const char* kUnpluggedMessage = "The phone was disconnected during the copy.";

std::uint64_t expected_bytes(const CameraFile& file) {
  // A negative size is reported as 0; cast directly, -1 would become an enormous unsigned number.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(file.size, 0));
}
}  // namespace

// The state of one copy, owned by its next queued step or by stalled_. When the last owner lets go
// before the commit, the writer's destructor removes the temporary file.
struct SimCamera::Download {
  CameraFilePtr file;
  DownloadOptions options;
  std::weak_ptr<DownloadDelegate> delegate;
  DownloadFileWriter writer;
  std::ifstream source;  // for content read from disk
  std::uint64_t received = 0;
};

SimCamera::SimCamera(RunLoop& loop, DeviceFacts facts) : loop_(loop), facts_(std::move(facts)) {}

void SimCamera::set_delegate(std::weak_ptr<CameraDeviceDelegate> delegate) {
  delegate_ = std::move(delegate);
}

void SimCamera::notify(void (CameraDeviceDelegate::*callback)(const std::shared_ptr<CameraDevice>&)) {
  // Held weakly so that a waiting notice does not keep a dropped camera alive; the notice is then
  // skipped.
  std::weak_ptr<SimCamera> weak = weak_from_this();
  loop_.post([weak, callback] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) ((*delegate).*callback)(self);
  });
}

void SimCamera::set_media(std::optional<std::vector<CameraItemPtr>> items) {
  std::vector<CameraItemPtr> removed;
  // Removals are worked out only between two known lists, so going to or from no list at all
  // reports none. Files are compared by catalog_entry_key: one whose key has changed counts as
  // removed, and items that are not files are passed over.
  if (media_ && items) {
    std::unordered_set<std::string> listed;
    for (const CameraItemPtr& item : *items)
      if (const CameraFile* file = item ? item->as_file() : nullptr) listed.insert(catalog_entry_key(*file));
    for (const CameraItemPtr& item : *media_) {
      const CameraFile* file = item ? item->as_file() : nullptr;
      if (file && !listed.contains(catalog_entry_key(*file))) removed.push_back(item);
    }
  }
  media_ = std::move(items);
  if (!removed.empty()) notify_removed(std::move(removed));
}

void SimCamera::notify_removed(std::vector<CameraItemPtr> items) {
  std::weak_ptr<SimCamera> weak = weak_from_this();
  loop_.post([weak, items = std::move(items)] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) delegate->items_removed(self, items);
  });
}

void SimCamera::forget_file(const CameraFile& file) {
  if (!media_) return;
  const std::string key = catalog_entry_key(file);
  std::vector<CameraItemPtr> removed;
  std::erase_if(*media_, [&](const CameraItemPtr& item) {
    const CameraFile* listed = item ? item->as_file() : nullptr;
    if (!listed || catalog_entry_key(*listed) != key) return false;
    // Keeps the item alive for the queued notice after the list has dropped it.
    removed.push_back(item);
    return true;
  });
  if (!removed.empty()) notify_removed(std::move(removed));
}

void SimCamera::set_access_restricted(bool restricted) {
  if (restricted == restricted_) return;
  restricted_ = restricted;
  notify(restricted ? &CameraDeviceDelegate::access_restriction_enabled
                    : &CameraDeviceDelegate::access_restriction_removed);
}

void SimCamera::set_download_faults(std::map<std::string, SimDownloadFault> faults) {
  faults_ = std::move(faults);
  // A stall that is lifted lets its copy go on, as a slow phone's would.
  std::vector<std::shared_ptr<Download>> resumed;
  // A resumed copy carries on from the bytes it already has. One still covered by a stall, by its
  // own path or by kEveryFile, stays parked.
  std::erase_if(stalled_, [&](const std::shared_ptr<Download>& download) {
    if (stalls(*download->file)) return false;
    resumed.push_back(download);
    return true;
  });
  for (const auto& download : resumed) {
    loop_.post([self = shared_from_this(), download] { self->continue_download(download); });
  }
}

void SimCamera::set_plugged(bool plugged) {
  plugged_ = plugged;
  if (plugged) return;
  request_close_session();
  // The list is emptied before any delegate is called, so a callback that changes stalled_ cannot
  // disturb this loop. Copies that are not stalled fail at their next queued step, which finds
  // plugged_ false.
  for (const auto& download : std::exchange(stalled_, {})) finish_download(download, DownloadResult{kUnpluggedMessage, std::nullopt});
}

void SimCamera::request_open_session() {
  if (session_open_ || !plugged_) return;
  // Open from the moment of the request, before the device is ready, so a second request does not
  // start a second timer.
  session_open_ = true;
  std::weak_ptr<SimCamera> weak = weak_from_this();
  pending_ready_ = loop_.after(ready_delay_, [weak] {
    auto self = weak.lock();
    if (!self || !self->session_open_) return;
    self->pending_ready_.reset();
    if (auto delegate = self->delegate_.lock()) delegate->device_ready(self);
  });
}

void SimCamera::request_close_session() {
  session_open_ = false;
  if (pending_ready_) loop_.cancel(*pending_ready_);
  pending_ready_.reset();
}

std::optional<std::vector<CameraItemPtr>> SimCamera::media_files() const {
  // No list means the session is closed or the media is not known; a restricted device in an open
  // session gives an empty list instead.
  if (!session_open_ || !media_) return std::nullopt;
  if (restricted_) return std::vector<CameraItemPtr>{};
  return media_;
}

bool SimCamera::stalls(const CameraFile& file) const {
  const auto fault = fault_for(file);
  return fault && fault->kind == SimDownloadFault::Kind::stall;
}

std::optional<SimDownloadFault> SimCamera::fault_for(const CameraFile& file) const {
  // A file's own fault wins over the general one: with "*" set to stall and "a.jpg" to fail, a.jpg
  // fails and all others stall.
  if (auto found = faults_.find(path_of(file)); found != faults_.end()) return found->second;
  if (auto every = faults_.find(kEveryFile); every != faults_.end()) return every->second;
  return std::nullopt;
}

void SimCamera::request_download(const CameraFilePtr& file, const DownloadOptions& options,
                                 std::weak_ptr<DownloadDelegate> delegate) {
  auto download = std::make_shared<Download>();
  download->file = file;
  download->options = options;
  download->delegate = std::move(delegate);
  // Like the real framework, a copy under way keeps its device alive until it ends.
  loop_.post([self = shared_from_this(), download] { self->start_download(download); });
}

void SimCamera::finish_download(const std::shared_ptr<Download>& download, DownloadResult result) {
  // If the delegate is gone the result is dropped without further effect.
  if (auto delegate = download->delegate.lock()) delegate->download_finished(*download->file, result);
}

void SimCamera::start_download(const std::shared_ptr<Download>& download) {
  const CameraFile& file = *download->file;
  if (!plugged_) {
    finish_download(download, DownloadResult{kUnpluggedMessage, std::nullopt});
    return;
  }
  // Tested before anything is opened, so a copy set to fail leaves no temporary file.
  if (auto fault = fault_for(file); fault && fault->kind == SimDownloadFault::Kind::fail) {
    finish_download(download, DownloadResult{fault->message, std::nullopt});
    return;
  }
  // The cast in continue_download is unchecked and relies on this test having turned other kinds
  // of file away.
  const auto* sim_file = dynamic_cast<const SimCameraFile*>(&file);
  std::string problem;
  if (!sim_file) {
    problem = kSimReadFailure;
  } else if (const auto* path = std::get_if<std::filesystem::path>(&sim_file->content)) {
    download->source.open(*path, std::ios::binary);
    if (!download->source) {
      // Saved at once, as later library calls may overwrite errno.
      const int error = errno;
      problem = kSimReadFailure;
      // Puts the reason before the closing full stop, giving "... from the phone (No such file or
      // directory)."
      problem.insert(problem.size() - 1, std::string(" (") + std::strerror(error) + ")");
      if (error == ENOENT) {
        // The delegate hears of the removal first, then of the failed copy.
        forget_file(file);
        // Posted because the removal notice is itself still in the queue; a direct call here would
        // overtake it.
        loop_.post([download, problem] { finish_download(download, DownloadResult{problem, std::nullopt}); });
        return;
      }
    }
  }
  if (problem.empty()) {
    // The target is opened last, so an unreadable source never creates a temporary file.
    problem = download->writer.open(download->options.downloads_folder,
                                     download->options.save_as_filename, download->options.overwrite);
  }
  if (!problem.empty()) {
    finish_download(download, DownloadResult{problem, std::nullopt});
    return;
  }
  continue_download(download);
}

void SimCamera::continue_download(const std::shared_ptr<Download>& download) {
  if (!plugged_) {
    finish_download(download, DownloadResult{kUnpluggedMessage, std::nullopt});
    return;
  }
  const auto& file = static_cast<const SimCameraFile&>(*download->file);
  std::string chunk;
  bool at_end = false;
  if (const auto* bytes = std::get_if<std::string>(&file.content)) {
    // The start is capped at the content's length because substr throws beyond it. Ten bytes in
    // chunks of 4 go as 4, 4 and 2; empty content is at its end at once and is saved as an empty
    // file.
    chunk = bytes->substr(std::min<std::size_t>(download->received, bytes->size()), chunk_bytes_);
    at_end = download->received + chunk.size() >= bytes->size();
  } else {
    chunk.resize(chunk_bytes_);
    download->source.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    chunk.resize(static_cast<std::size_t>(download->source.gcount()));
    if (download->source.bad()) {
      finish_download(download, DownloadResult{kSimReadFailure, std::nullopt});
      return;
    }
    // The stream notices its end only when a read falls short, so 8 bytes in chunks of 4 take a
    // third, empty read before the commit.
    at_end = download->source.eof();
  }
  if (!chunk.empty()) {
    if (std::string problem = download->writer.append(chunk); !problem.empty()) {
      finish_download(download, DownloadResult{problem, std::nullopt});
      return;
    }
    // Counted only after the write succeeded, so progress never runs ahead of what was written.
    download->received += chunk.size();
    if (auto delegate = download->delegate.lock()) {
      delegate->download_progress(file, download->received, expected_bytes(file));
    }
  }
  // Tested before the end is acted on, so even a file that fits in one chunk stalls uncommitted.
  // Once resumed, it reads an empty chunk, finds the end again and commits.
  if (stalls(file)) {
    // A stalled copy has written its first chunk and is not heard of again until the stall is
    // lifted or the device goes.
    stalled_.push_back(download);
    return;
  }
  if (!at_end) {
    // One chunk for each task lets other queued tasks run in between.
    loop_.post([self = shared_from_this(), download] { self->continue_download(download); });
    return;
  }
  // The requested name appears in the folder only here, so success is reported after the rename
  // and not after the last chunk.
  if (std::string problem = download->writer.commit(); !problem.empty()) {
    finish_download(download, DownloadResult{problem, std::nullopt});
    return;
  }
  finish_download(download, DownloadResult{std::nullopt, download->options.save_as_filename});
}

}  // namespace qv

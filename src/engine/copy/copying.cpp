#include "engine/copy/copying.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <memory>

#include "common/file_descriptor.h"
#include "common/json_record.h"
#include "common/local_time.h"
#include "engine/copy/copy_times.h"
#include "engine/copy/name_fit.h"
#include "engine/copy/open_step.h"

namespace qv {
namespace {

constexpr size_t kChunk = 1 << 20;
constexpr int kCopyTries = 3;
}  // namespace

CopyResult copy_failure(int error, bool dest_side, uint64_t bytes) {
  CopyResult r;
  r.bytes = bytes;
  r.error = error == 0 ? EIO : error;
  r.dest_side = dest_side;
  return r;
}

std::string CopyResult::error_text() const { return os_error_text(error); }

CopyResult copy_file(const std::filesystem::path& src, const std::filesystem::path& dest,
                     const SharedProgress& progress) {
  return copy_file_at(AT_FDCWD, src.c_str(), AT_FDCWD, dest.c_str(), progress);
}

CopyResult copy_file_at(int src_folder, const char* src_name, int dest_folder, const char* dest_name,
                        const SharedProgress& progress, const std::atomic<bool>* stop) {
  const auto stopped = [stop] { return stop && stop->load(); };
  // O_NONBLOCK keeps a named pipe from blocking the open; it is refused just below.
  FileDescriptor in(::openat(src_folder, src_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!in.valid()) return copy_failure(errno, false, 0);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return copy_failure(errno, false, 0);
  // O_NONBLOCK means nothing for a regular file, so it stays set.
  if (!S_ISREG(st.st_mode)) return copy_failure(EINVAL, false, 0);

  // A link planted at the destination's name is never followed.
  FileDescriptor out(::openat(dest_folder, dest_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666));
  if (!out.valid()) return copy_failure(errno, true, 0);

  uint64_t total = 0;
  // The system copies inside the kernel, without bringing the bytes up here. Where it cannot (other
  // file systems, or an error that must be told to one side), the rest goes through a buffer; so
  // does the end of the file, which a read of nothing confirms.
  while (total < static_cast<uint64_t>(st.st_size)) {
    ssize_t got = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, kChunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<uint64_t>(got);
    add_progress_bytes(progress, static_cast<uint64_t>(got));
    wait_while_paused(progress);
    if (stopped()) return copy_failure(ECANCELED, true, total);
  }
  // One buffer per thread, kept: making (and zeroing) 1 MiB per file costs more than copying a small file.
  thread_local std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  for (;;) {
    ssize_t got = ::read(in.get(), buffer.get(), kChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return copy_failure(errno, false, total);
    }
    if (got == 0) break;
    size_t written = 0;
    while (written < static_cast<size_t>(got)) {
      ssize_t put = ::write(out.get(), buffer.get() + written, static_cast<size_t>(got) - written);
      if (put < 0) {
        if (errno == EINTR) continue;
        return copy_failure(errno, true, total);
      }
      if (put == 0) return copy_failure(EIO, true, total);
      written += static_cast<size_t>(put);
    }
    total += static_cast<uint64_t>(got);
    add_progress_bytes(progress, static_cast<uint64_t>(got));
    wait_while_paused(progress);
    if (stopped()) return copy_failure(ECANCELED, true, total);
  }
  // Some file systems (network shares) report a failed write only at close.
  if (::close(out.release()) != 0 && errno != EINTR) return copy_failure(errno, true, total);

  CopyResult done;
  done.bytes = total;
  done.source_modified = st.st_mtim;
  done.source_status = st;
  done.copy_time = st.st_mtim;
  done.time_kept = give_copy_times(dest_folder, dest_name, st.st_atim, st.st_mtim);
  // Looked at after the copy's last step: a change from here on is later than any time the drive
  // gave the copy itself.
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  struct stat now {};
  done.source_changed = ::fstat(in.get(), &now) != 0 || now.st_size != st.st_size || !same(now.st_mtim, st.st_mtim) ||
                        !same(now.st_ctim, st.st_ctim);
  return done;
}

CopyResult copy_until_settled(int src_folder, const char* src_name, int dest_folder, const char* dest_name,
                              const SharedProgress& progress, const std::atomic<bool>* stop, const DriveClock& drive) {
  CopyResult copied = copy_file_at(src_folder, src_name, dest_folder, dest_name, progress, stop);
  for (int tries = 1; copied.ok() && copied.source_changed && tries < kCopyTries; ++tries) {
    {
      std::lock_guard lock(progress->mutex);
      progress->value.done -= copied.bytes;
    }
    copied = copy_file_at(src_folder, src_name, dest_folder, dest_name, progress, stop);
  }
  if (!copied.ok()) return copied;
  // A drive that keeps no times stamps the copy when it is written, later than the change it may
  // have missed: its scan tells that by the source's change time.
  copied.copy_again = copied.source_changed;
  if (drive.times == DriveTimes::not_kept) return copied;
  copied.copy_again = copied.copy_again || copied_within_its_step(copied.source_modified, drive, now_ns());
  if (copied.copy_again) {
    const int64_t step = drive.step > 0 ? drive.step : 2 * kCoarsestTimeStep;
    const int64_t earlier = time_ns(copied.source_modified) - step;
    const timespec marked{static_cast<time_t>(earlier / 1'000'000'000), static_cast<long>(earlier % 1'000'000'000)};
    if (earlier > 0) {
      give_copy_times(dest_folder, dest_name, marked, marked);
      copied.copy_time = marked;
    }
  }
  return copied;
}

std::filesystem::path temp_copy_path(const std::filesystem::path& path, std::string_view name) {
  if (!path.has_filename()) return path / std::filesystem::path(std::string(name));
  return path.parent_path() / std::filesystem::path(std::string(name));
}

std::string temp_copy_name(std::string_view file_name, std::string_view suffix) {
  if (file_name.size() + suffix.size() <= kMaxNameBytes) return std::string(file_name) + std::string(suffix);
  // FNV-1a: stable across runs, so the same file always gets the same temporary name.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : file_name) hash = (hash ^ c) * 1099511628211ull;
  char tag[18];
  std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(hash));
  return fit_name(file_name, std::string(tag) + std::string(suffix));
}

void wait_while_paused(const SharedProgress& progress) {
  for (;;) {
    {
      std::lock_guard lock(progress->mutex);
      if (!progress->value.paused) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

void add_progress_bytes(const SharedProgress& progress, uint64_t n) {
  int64_t now = now_ms();
  std::lock_guard lock(progress->mutex);
  progress->value.done += n;
  progress->value.moved_at = now;
}

int64_t now_ms() { return now_millis(); }

}  // namespace qv

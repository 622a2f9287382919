#pragma once
// Hands records in batches to a thread of its own that files them in the order they came, so the
// thread that makes them and the one that files them work at the same time.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qv {

template <typename Record, typename File>
class FilingThread {
 public:
  explicit FilingThread(File file) : file_(std::move(file)), thread_([this] { run(); }) {}
  ~FilingThread() {
    close();
    thread_.join();
  }
  FilingThread(const FilingThread&) = delete;
  FilingThread& operator=(const FilingThread&) = delete;

  void add(const Record& record) {
    batch_.push_back(record);
    if (batch_.size() == kBatch) hand_over();
  }

  // Waits until every record added is filed; throws what the filing threw.
  void finish() {
    hand_over();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (queued_.empty() && !filing_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static constexpr size_t kBatch = 8192;
  static constexpr size_t kMostQueued = 8;  // bounds what waits to be filed

  void hand_over() {
    if (batch_.empty()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queued_.size() < kMostQueued || failure_; });
    if (failure_) {
      batch_.clear();
      return;
    }
    queued_.push_back(std::move(batch_));
    batch_.clear();
    batch_.swap(spare_);
    batch_.reserve(kBatch);
    changed_.notify_all();
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !queued_.empty() || closed_; });
      if (closed_) return;  // only without finish(): what is left is not wanted
      std::vector<Record> batch = std::move(queued_.front());
      queued_.pop_front();
      filing_ = true;
      lock.unlock();
      try {
        for (const Record& record : batch) file_(record);
      } catch (...) {
        lock.lock();
        failure_ = std::current_exception();
        filing_ = false;
        changed_.notify_all();
        return;
      }
      batch.clear();
      lock.lock();
      filing_ = false;
      if (spare_.capacity() == 0) spare_ = std::move(batch);
      changed_.notify_all();
    }
  }

  File file_;
  std::vector<Record> batch_;  // being made, on the adding thread
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Record>> queued_;
  std::vector<Record> spare_;  // an emptied batch, so batches are not allocated again
  bool filing_ = false, closed_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace qv

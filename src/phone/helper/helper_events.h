#pragma once
// The queue through which the helper link hands the camera helper's download events ("bytes" and
// "got") to the one phone copy that is waiting for a file. Unbounded, so a send never blocks.
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <optional>

#include <nlohmann/json.hpp>

namespace qv {

// One event line of the helper, parsed.
using HelperEvent = nlohmann::json;

class HelperEventSender;
class HelperEventReceiver;

struct HelperEventChannel {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<HelperEvent> events;
  bool sender_alive = true;
  bool receiver_alive = true;
};

// The sending end; move-only. Dropping it closes the queue for the receiver once it is empty.
class HelperEventSender {
 public:
  explicit HelperEventSender(std::shared_ptr<HelperEventChannel> channel) : channel_(std::move(channel)) {}
  HelperEventSender(HelperEventSender&& other) noexcept = default;
  HelperEventSender& operator=(HelperEventSender&& other) noexcept;
  HelperEventSender(const HelperEventSender&) = delete;
  HelperEventSender& operator=(const HelperEventSender&) = delete;
  ~HelperEventSender() { close(); }

  // Queues the event; dropped when the receiver is gone.
  void send(HelperEvent event);

 private:
  void close();
  std::shared_ptr<HelperEventChannel> channel_;
};

class HelperEventReceiver {
 public:
  explicit HelperEventReceiver(std::shared_ptr<HelperEventChannel> channel) : channel_(std::move(channel)) {}
  HelperEventReceiver(HelperEventReceiver&& other) noexcept = default;
  HelperEventReceiver(const HelperEventReceiver&) = delete;
  HelperEventReceiver& operator=(const HelperEventReceiver&) = delete;
  ~HelperEventReceiver();

  enum class Outcome { event, timed_out, closed };
  struct Received {
    Outcome outcome = Outcome::timed_out;
    HelperEvent event;  // set when outcome is event
  };
  // The next event; waits at most `limit`. Closed: no event is left and the sender is gone.
  Received receive(std::chrono::steady_clock::duration limit);

 private:
  std::shared_ptr<HelperEventChannel> channel_;
};

struct HelperEventQueue {
  HelperEventSender sender;
  HelperEventReceiver receiver;
};
HelperEventQueue make_helper_event_queue();

}  // namespace qv

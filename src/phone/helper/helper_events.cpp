/*
 * Carries events from one sender to one receiver through a channel both ends share. Its mutex
 * guards the queue and the two alive flags, by which each end learns that the other has gone.
 */
#include "phone/helper/helper_events.h"

namespace qv {

HelperEventSender& HelperEventSender::operator=(HelperEventSender&& other) noexcept {
  if (this != &other) {
    // Closes the old channel first, so its receiver wakes now and does not wait out its limit.
    close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

void HelperEventSender::send(HelperEvent event) {
  // An end that was moved from or closed has no channel.
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->mutex);
    if (!channel_->receiver_alive) return;
    channel_->events.push_back(std::move(event));
  }
  channel_->changed.notify_all();
}

void HelperEventSender::close() {
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->mutex);
    channel_->sender_alive = false;
  }
  channel_->changed.notify_all();
  channel_.reset();
}

HelperEventReceiver::~HelperEventReceiver() {
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  channel_->receiver_alive = false;
  // The sender may keep the channel alive, so the waiting events are freed here.
  channel_->events.clear();
}

HelperEventReceiver::Received HelperEventReceiver::receive(std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(channel_->mutex);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  channel_->changed.wait_until(lock, deadline,
                               [&] { return !channel_->events.empty() || !channel_->sender_alive; });
  // Looked at before sender_alive, so events queued before the sender closed are still delivered.
  if (!channel_->events.empty()) {
    Received received{Outcome::event, std::move(channel_->events.front())};
    channel_->events.pop_front();
    return received;
  }
  return {channel_->sender_alive ? Outcome::timed_out : Outcome::closed, {}};
}

HelperEventQueue make_helper_event_queue() {
  auto channel = std::make_shared<HelperEventChannel>();
  return {HelperEventSender(channel), HelperEventReceiver(channel)};
}

}  // namespace qv

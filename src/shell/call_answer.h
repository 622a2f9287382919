#pragma once
// Exactly one answer for each call from the page, always delivered on the window's thread:
// later answers are ignored, and a call whose resolver is dropped unanswered is refused.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"

namespace qv {

class CallAnswer : public std::enable_shared_from_this<CallAnswer> {
 public:
  // Runs on the window's thread with the outcome.
  using Deliver = std::function<void(bool ok, const nlohmann::ordered_json& value)>;
  // Runs a function on the window's thread.
  using Post = std::function<void(std::function<void()>)>;

  static std::shared_ptr<CallAnswer> create(Deliver deliver, Post post);
  ~CallAnswer();

  // Sends the outcome unless one was sent already; true when this call sent it.
  bool answer(bool ok, nlohmann::ordered_json value);
  // A resolver for the dispatcher; it keeps this call alive.
  Resolver resolver();

  CallAnswer(Deliver deliver, Post post) : deliver_(std::move(deliver)), post_(std::move(post)) {}

 private:
  Deliver deliver_;
  Post post_;
  std::atomic<bool> answered_{false};
};

// The text a page sees for a call that ended without an answer.
inline constexpr const char* kNoAnswerText = "The command ended without an answer.";

// The JSON text that the injected script reads: {"ok": ..., "value": ...}; invalid UTF-8 is replaced.
std::string answer_envelope(bool ok, const nlohmann::ordered_json& value);

}  // namespace qv

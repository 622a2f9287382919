#include "shell/call_answer.h"

namespace qv {

std::shared_ptr<CallAnswer> CallAnswer::create(Deliver deliver, Post post) {
  return std::make_shared<CallAnswer>(std::move(deliver), std::move(post));
}

CallAnswer::~CallAnswer() {
  if (answered_.exchange(true)) return;
  post_([deliver = std::move(deliver_)] { deliver(false, kNoAnswerText); });
}

bool CallAnswer::answer(bool ok, nlohmann::ordered_json value) {
  if (answered_.exchange(true)) return false;
  // Moved, not copied: what the delivery holds is then let go on the window's thread, after it ran.
  post_([deliver = std::move(deliver_), ok, value = std::move(value)] { deliver(ok, value); });
  return true;
}

Resolver CallAnswer::resolver() {
  return [self = shared_from_this()](bool ok, nlohmann::ordered_json value) {
    self->answer(ok, std::move(value));
  };
}

std::string answer_envelope(bool ok, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json envelope{{"ok", ok}, {"value", value}};
  return envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qv

#include "shell/pending_reply.h"

#include "shell/call_answer.h"

namespace qv {

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCValue* message)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))) {}

PendingReply::~PendingReply() { release(); }

void PendingReply::send(bool ok, const nlohmann::ordered_json& value) {
  if (!reply_) return;
  const std::string text = answer_envelope(ok, value);
  JSCValue* js = jsc_value_new_string(context_, text.c_str());
  webkit_script_message_reply_return_value(reply_, js);
  g_object_unref(js);
  release();
}

void PendingReply::release() {
  if (!reply_) return;
  webkit_script_message_reply_unref(reply_);
  g_object_unref(context_);
  reply_ = nullptr;
  context_ = nullptr;
}

}  // namespace qv

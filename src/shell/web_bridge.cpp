#include "shell/web_bridge.h"

#include <optional>

#include "commands/argument_reader.h"
#include "common/json_record.h"
#include "shell/admission.h"
#include "shell/bridge_script.h"
#include "shell/call_answer.h"
#include "shell/message_text.h"
#include "shell/page_origin.h"
#include "shell/pending_reply.h"
#include "shell/window_thread.h"

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;

// Messages dropped for a wrong key are held unanswered; past this many the oldest is released
// (WebKit then settles it with undefined), so a misbehaving page cannot grow memory without end.
constexpr size_t kMaxHeldUnanswered = 256;

// An answer given at once, while WebKit's signal still holds the message.
void reply_now(const IncomingMessage& in, bool ok, const ojson& value) { PendingReply(in.reply, in.value).send(ok, value); }

// Holds the reply and its context for one answer, given later (from any thread) and sent on the window's thread.
std::shared_ptr<CallAnswer> answer_for(const IncomingMessage& in) {
  auto pending = std::make_shared<PendingReply>(in.reply, in.value);
  return CallAnswer::create([pending](bool ok, const ojson& value) { pending->send(ok, value); },
                            post_to_window_thread);
}

}  // namespace

WebBridge::WebBridge(std::string run_key, ShellAcl acl, AppState state, InvokeHandler invoke_handler)
    : run_key_(std::move(run_key)), acl_(std::move(acl)), state_(std::move(state)),
      invoke_handler_(std::move(invoke_handler)) {}

void WebBridge::attach(WebKitUserContentManager* manager, WebKitWebView* view) {
  view_ = view;
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandlerName, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
}

gboolean WebBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
  auto* bridge = static_cast<WebBridge*>(self);
  std::optional<std::string> text = message_text(value);
  if (!text) {
    bridge->keep_unanswered(reply);
    return TRUE;
  }
  bridge->handle(*text, IncomingMessage{value, reply});
  return TRUE;
}

void WebBridge::keep_unanswered(WebKitScriptMessageReply* reply) {
  unanswered_.push_back(webkit_script_message_reply_ref(reply));
  if (unanswered_.size() > kMaxHeldUnanswered) {
    webkit_script_message_reply_unref(unanswered_.front());
    unanswered_.pop_front();
  }
}

void WebBridge::handle(const std::string& text, const IncomingMessage& in) {
  // Read strictly and without recursion: a page may post anything, nested however deep.
  StrictJson reading = read_json_strict(text);
  ojson& message = reading.value;
  if (!message.is_object() || !message.contains("key") || !message["key"].is_string()) {
    keep_unanswered(in.reply);
    return;
  }
  BridgeMessage m;
  m.key = message["key"].get<std::string>();
  const ojson& name = message.contains("name") ? message["name"] : ojson();
  m.name = name.is_string() ? name.get<std::string>() : std::string();
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  m.origin.local = uri && is_own_page(uri);
  if (!m.origin.local) m.origin.url = uri ? uri : "";
  m.window_label = "main";
  m.webview_label = "main";

  Admission admission;
  {
    std::lock_guard lock(acl_mutex_);
    admission = admit(acl_, run_key_, m);
  }
  if (admission.kind == Admission::Kind::drop) {
    keep_unanswered(in.reply);
    return;
  }
  // A name that is not text names no command; it is refused as sent, not looked up.
  if (!name.is_string()) {
    reply_now(in, false, invalid_name_text(name, reading.problem_member == "name" ? reading.problem : ""));
    return;
  }
  if (admission.kind == Admission::Kind::refuse) {
    reply_now(in, false, admission.refusal);
    return;
  }
  if (!reading.problem.empty()) {
    reply_now(in, false, invalid_args_text(reading.problem_member, m.name, reading.problem));
    return;
  }
  ojson args = message.contains("args") ? std::move(message["args"]) : ojson::object();
  if (args.is_null()) args = ojson::object();
  if (admission.kind == Admission::Kind::plugin_command) {
    PluginAnswer a = plugins_.run(admission.plugin, admission.command, args, admission.grants);
    reply_now(in, a.ok, a.value);
    return;
  }
  if (!args.is_object()) {
    reply_now(in, false, invalid_args_text("args", m.name, "the arguments must be an object"));
    return;
  }
  run_own_command(m.name, std::move(args), in);
}

void WebBridge::run_own_command(const std::string& name, ojson args, const IncomingMessage& in) {
  std::shared_ptr<CallAnswer> answer = answer_for(in);
  bool handled = false;
  try {
    handled = invoke_handler_(state_, CommandMessage{name, std::move(args), answer->resolver()});
  } catch (const std::exception& e) {
    answer->answer(false, std::string(e.what()));
    return;
  }
  if (!handled) answer->answer(false, command_not_found_text(name));
}

}  // namespace qv

#pragma once
// The program's end of the script bridge: reads each message the page posts, admits it (key,
// own commands, access-control table), runs it and sends exactly one answer on the window's thread.
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include <webkit2/webkit2.h>

#include "app/app_state.h"
#include "commands/dispatcher.h"
#include "config/shell_acl.h"
#include "shell/shell_plugins.h"

namespace qv {

using InvokeHandler = std::function<bool(AppState& state, CommandMessage message)>;

// A message as WebKit hands it over: its value (whose script context the answer is made in) and
// its reply. Both are borrowed for the length of the signal.
struct IncomingMessage {
  JSCValue* value;
  WebKitScriptMessageReply* reply;
};

class WebBridge {
 public:
  WebBridge(std::string run_key, ShellAcl acl, AppState state, InvokeHandler invoke_handler);

  // Registers the message handler on the content manager; the view is asked for the page's address.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view);
  ShellPlugins& plugins() { return plugins_; }
  const std::string& run_key() const { return run_key_; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(const std::string& text, const IncomingMessage& in);
  void keep_unanswered(WebKitScriptMessageReply* reply);
  void run_own_command(const std::string& name, nlohmann::ordered_json args, const IncomingMessage& in);

  std::string run_key_;
  std::mutex acl_mutex_;
  ShellAcl acl_;
  AppState state_;
  InvokeHandler invoke_handler_;
  ShellPlugins plugins_;
  WebKitWebView* view_ = nullptr;
  std::deque<WebKitScriptMessageReply*> unanswered_;
};

}  // namespace qv

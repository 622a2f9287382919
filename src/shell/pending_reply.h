#pragma once
// One answer the page waits for. Its value must be made in the script context of the message it
// answers: the window's process runs no script engine of its own, and a value from any other
// context corrupts the web view's memory. The reply and that context stay referenced until the
// answer goes out, however long the command takes.
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

namespace qv {

class PendingReply {
 public:
  // Takes one reference to the reply and one to the message's context. Window's thread only.
  PendingReply(WebKitScriptMessageReply* reply, JSCValue* message);
  // Lets go of an answer never sent (only on the window's thread, as everything here).
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Sends the answer as the JSON text the injected script reads, then drops both references.
  // Window's thread only; later calls do nothing.
  void send(bool ok, const nlohmann::ordered_json& value);

 private:
  void release();

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace qv

/*
 * Turns a reply into a JSON object; keys keep insertion order, so the assignments fix the output
 * order.
 */
#include "engine/backup/action_reply.h"

namespace qv {

nlohmann::ordered_json write_action_reply(const ActionReply& reply) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["ok"] = reply.ok;
  json["status"] = reply.status;
  json["message"] = reply.message;
  json["folder"] = reply.folder;
  return json;
}

}  // namespace qv

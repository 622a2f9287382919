/*
 * Gives the status as a JSON object whose keys keep the order written here.
 */
#include "updates/update_status.h"

namespace qv {

nlohmann::ordered_json update_status_json(const UpdateStatus& status) {
  return {{"state", status.state}, {"version", status.version}, {"message", status.message},
          {"checked_at", status.checked_at}};
}

}  // namespace qv

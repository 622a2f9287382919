#pragma once
// Connecting a shared folder of a NAS or another computer as the place for the backup: finding
// it mounted or mounting it, checking that files can be saved there, and remembering it so that
// it can be mounted again later (known_shares.h, share_attempts.h, mount_share.h).
#include <optional>
#include <string>

#include "common/json_record.h"
#include "mac/known_shares.h"
#include "mac/mount_share.h"
#include "mac/share_address.h"
#include "mac/share_attempts.h"
#include "mac/share_mounts.h"

namespace qv {

struct ShareReply {
  bool ok = false;
  std::string status;  // "ok", "bad_address", "need_login", "wrong_login", "no_share", "not_found", "read_only", "error"
  std::string message;
  std::string path;
  std::string label;
};

ojson share_reply_json(const ShareReply& reply);

// The answer for a failed mount, chosen from the words and codes of the runner's error text.
ShareReply mount_failure_reply(const std::string& error, const ShareAddress& address);

// The address as typed, an optional login, and whether to keep the login in the Keychain.
// Blocks for up to the mount's time limit; run it off the window's thread.
ShareReply connect_share(const std::string& typed_address, const std::string& user, const std::string& password,
                         bool remember);

}  // namespace qv

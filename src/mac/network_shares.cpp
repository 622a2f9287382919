/*
 * Takes a typed address to a folder on a mounted share that can be written to, and answers each
 * failure with a status and a sentence for the user. connect_share parses the address, checks that
 * a login to be remembered can be stored, mounts the share or finds it mounted, makes and probes
 * the folder, and only then records the login and the share. Helpers pass a refusal up as a
 * ShareReply, and the first one ends the work.
 */
#include "mac/network_shares.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>

#include "common/text.h"
#include "mac/share_login_keychain.h"
#include "mac/write_probe.h"

namespace qv {

namespace {

ShareReply failure(std::string status, std::string message, std::string path) {
  return ShareReply{false, std::move(status), std::move(message), std::move(path), ""};
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The share's mount path when the mount table lists it and its folder is there. A stale line must
// not lead to folders being made on this computer's own disk in place of the share.
std::optional<std::string> live_share_mount(const ShareAddress& address) {
  std::optional<std::string> mounted = find_share_mount(address.server, address.share);
  std::error_code error;
  // An error while looking at the folder counts as not there.
  if (mounted && std::filesystem::is_directory(*mounted, error)) return mounted;
  return std::nullopt;
}

// Mounts the share unless it is mounted already; the mount path, or the failed answer.
std::variant<std::string, ShareReply> mounted_share_path(const ShareAddress& address, const std::string& user,
                                                         const std::string& password) {
  // A share that is already mounted is used as it is: no mount is run and the given login is not
  // tried.
  if (std::optional<std::string> mounted = live_share_mount(address)) return *mounted;

  // Without a user name the password is left out as well, and the longer limit applies, 120
  // seconds instead of 60, since the system may be asking the user in its own window.
  bool has_user = !user.empty();
  MountOutcome mount =
      mount_share(address.server, address.share, has_user ? std::optional(user) : std::nullopt,
                  has_user ? std::optional(password) : std::nullopt,
                  has_user ? kMountWithLoginTimeLimit : kMountWithoutLoginTimeLimit);
  if (!mount.ok) return mount_failure_reply(mount.error, address);

  // The runner's success does not tell the mount path, so the mount table is asked again; the path
  // must come from there.
  if (std::optional<std::string> mounted = live_share_mount(address)) return *mounted;
  return failure("error", "The Mac connected to " + address.server + ", but its folder did not show up. Try again.",
                 share_address_text(address));
}

// Makes the folder when it is missing and proves that files can be saved in it.
std::optional<ShareReply> folder_refusal(const std::filesystem::path& folder, const std::string& server) {
  std::string folder_text = path_text(folder);
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(folder, error);
  // Any failed status leads to an attempt to make the folder with its missing parents. The same
  // error variable is then overwritten, so the test below sees only the result of making it.
  if (error || !std::filesystem::exists(status)) {
    std::filesystem::create_directories(folder, error);
    if (error) {
      return failure("read_only",
                     "Connected to " + server + ", but could not make the folder " + folder_text +
                         " there. Check that this user is allowed to save files on it.",
                     folder_text);
    }
  }
  // An existing folder may still refuse files, so it is tested by the write probe, which gives an
  // empty text on success.
  if (!probe_folder_writable(folder).empty()) {
    return failure("read_only",
                   "Connected to " + server + ", but this user is not allowed to save files in " + folder_text + ".",
                   folder_text);
  }
  return std::nullopt;
}

}  // namespace

ojson share_reply_json(const ShareReply& reply) {
  ojson json = ojson::object();
  json["ok"] = reply.ok;
  json["status"] = reply.status;
  json["message"] = reply.message;
  json["path"] = reply.path;
  json["label"] = reply.label;
  return json;
}

// Sorts the runner's error text by the numbers and words found in it, and the first match wins, so
// a text holding both "-128" and "password" asks for a login. Numbers are looked for in the text
// as given, words in a lower-cased copy.
ShareReply mount_failure_reply(const std::string& error, const ShareAddress& address) {
  const std::string& server = address.server;
  std::string lowered = lower_unicode(error);
  if (contains(error, "-128")) {
    return failure("need_login",
                   server + " wants a user name and password. Type the ones for the NAS or computer, or try again "
                            "and type them in the window the Mac shows.",
                   share_address_text(address));
  }
  if (contains(error, "-5014") || contains(error, "-5016") || contains(error, "-5023") ||
      contains(lowered, "password")) {
    return failure("wrong_login",
                   "That user name or password did not work for " + server + ". Check them and try again.",
                   share_address_text(address));
  }
  // "-36" counts as a missing share only when the text also speaks of a share; alone it falls
  // through to the general answer below.
  if (contains(error, "-43") || (contains(error, "-36") && contains(lowered, "share"))) {
    return failure("no_share",
                   "Found " + server + ", but it has no shared folder called \"" + address.share +
                       "\". Check the name of the shared folder.",
                   share_address_text(address));
  }
  // Everything else ends here, including an empty error text and "timed out (-1712)".
  return failure("not_found",
                 "Could not find " + share_address_text(address) +
                     ". Check the name of the NAS or computer and of the shared folder, and that it is turned on and "
                     "on the same network as this Mac.",
                 share_address_text(address));
}

ShareReply connect_share(const std::string& typed_address, const std::string& user, const std::string& password,
                         bool remember) {
  std::optional<ShareAddress> address = parse_share_address(typed_address);
  if (!address) {
    return failure("bad_address",
                   "Type the address like smb://NAS/Backups: the name of the NAS or computer, a slash, then the "
                   "shared folder.",
                   typed_address);
  }
  // A user name of only white space becomes empty and so means connecting without a login. The
  // password is not trimmed, as spaces may belong to it.
  std::string user_name = trim_unicode(user);
  // Asked to remember a login that the Keychain's command line cannot carry: say so before anything
  // is mounted, instead of connecting now and failing to log in on its own later.
  if (remember && !user_name.empty() && !keychain_add_command(user_name, address->server, password)) {
    return failure("error",
                   "This login can't be kept in the Keychain, because the user name or password holds a line "
                   "break or another hidden character: type it again, or take the tick off Remember this login.",
                   typed_address);
  }

  auto mounted = mounted_share_path(*address, user_name, password);
  // A ShareReply in the variant is a refusal; after this line it holds the mount path, which
  // std::get relies on.
  if (auto* refused = std::get_if<ShareReply>(&mounted)) return *refused;
  const std::string& mount_path = std::get<std::string>(mounted);

  std::filesystem::path folder = mount_path;
  // The address may go deeper than the share: folders "Photos" and "Trips" on a share mounted at
  // "/Volumes/Backups" give "/Volumes/Backups/Photos/Trips".
  for (const std::string& piece : address->folders) folder /= piece;
  if (std::optional<ShareReply> refused = folder_refusal(folder, address->server)) return *refused;

  // Reached only after the folder passed its probe, so a refused connection leaves no saved login.
  // The results of this call and the next are not looked at: failing to save does not undo a
  // working connection.
  if (!user_name.empty() && remember) remember_share_login(user_name, address->server, password);
  // Recorded even when the login is not to be remembered, and under the path where the share is
  // really mounted.
  remember_known_share(mount_path, KnownShare{address->server, address->share});
  note_mount_attempt(mount_path, false);

  const std::string& shown_folder = address->folders.empty() ? address->share : address->folders.back();
  return ShareReply{true, "ok", "Connected to " + address->server + ".", path_text(folder),
                    shown_folder + " on " + address->server};
}

}  // namespace qv

/*
 * Works out where in a destination the backup lives and words the messages for one that is missing
 * or locked. The kind of the destination picks both the explanation and the advice that follows
 * it.
 */
#include "engine/backup_folder/destination.h"

#include "common/platform_roots.h"
#include "common/text.h"
#include "engine/backup_folder/name.h"

namespace qv {

std::filesystem::path backup_folder_path(const Dest& dest) {
  std::filesystem::path root(dest.root);
  if (!dest.folder.empty()) return join_owned(root, dest.folder);
  std::filesystem::path home = home_folder().value_or(std::filesystem::path());
  std::string home_name = home.has_filename() ? path_text(home.filename()) : "";
  // A home folder /Users/me gives "me's Backup"; "My Backup" is used only when cleaning leaves no
  // usable name.
  auto name = clean_folder_name(home_name + "'s Backup");
  return join_owned(root, name.value_or("My Backup"));
}

bool is_drive(const Dest& dest) { return dest.kind == "removable" || dest.kind == "fixed"; }

std::string dest_unreachable_text(const Dest& dest) {
  if (dest.kind == "network")
    return dest.label + " can't be reached. Check that the NAS or PC is turned on and on the same network as this PC.";
  if (dest.kind == "cloud")
    return "The " + dest.label + " folder is not on this PC any more. Check that the " + dest.label +
           " app is installed and signed in.";
  return dest.label + " is not plugged in.";
}

std::string dest_unreachable_then_click(const Dest& dest, const std::string& button) {
  // For a drive labelled USB and the button Back up now: "USB is not plugged in. Plug it in and
  // click Back up now."
  return dest_unreachable_text(dest) + (is_drive(dest) ? " Plug it in and click " : " Then click ") + button + ".";
}

std::string locked_drive_text(const std::string& label) {
  return label + " is locked (read-only), so nothing could be saved on it. Unlock it, then click Back up now.";
}

}  // namespace qv

#pragma once
// Lets the destination checks mount a remembered network share again when its folder is missing:
// installs the record of known shares, the failed-attempt record and the mount into their hook.
// Called once at start-up.
namespace qv {

void install_share_remount();

}  // namespace qv

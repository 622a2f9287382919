#pragma once
// Puts the phone backup in place of the empty phone hooks of the backup job and the scheduler.
namespace qv {

// Called once at start-up.
void install_phone_backup();

}  // namespace qv

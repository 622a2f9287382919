#pragma once
// Why files of a phone copy were not copied, and the one sentence that tells the user the cause
// and what to do. A phone that refuses files, or stops sharing them, gets the unlock advice; an
// unplugged phone, a full drive, a backup drive that went, a list of files that could not be read
// or was longer than any phone's, a phone that stopped sending, files deleted or changed on the phone and a folder that leads out
// of the backup get their own.
#include <array>
#include <cstdint>
#include <string>

namespace qv {

enum class PhoneCopyCause {
  unplugged,         // the phone went while it copied
  drive_gone,        // the backup drive went while it copied
  drive_full,        // no room left on the backup drive
  list_unknown,      // a line of the helper could not be read, so the phone's list is not known
  list_too_long,     // the phone listed more files than any phone holds, so its list is not known
  stopped_sharing,   // the phone locked (or waits for the user's OK) and did not share its files again
  leads_out,         // a folder on the way is a link out of the phone's folder
  stalled,           // the phone stopped sending a file
  helper_stopped,    // the camera helper ended
  changed_on_phone,  // the file was deleted or changed on the phone during the copy
  refused,           // the phone gave an error for the file
  other,             // a name that cannot be used, or a system error on the drive
};
inline constexpr size_t kPhoneCopyCauses = 12;

// True for causes after which no further file can be copied, so the copy stops.
bool phone_copy_stops(PhoneCopyCause cause);

class PhoneCopyShortfall {
 public:
  // One file failed for the cause; `line` is its error line ("{path}: {error}"). The files the
  // phone refused since the last one copied count as unplugged when the phone then turns out to
  // have gone (or the helper to have stopped): a phone often answers its last file before it is
  // seen to go.
  void failed(PhoneCopyCause cause, const std::string& line);
  void copied() { refused_lately_ = 0; }
  bool refused_lately() const { return refused_lately_ > 0; }
  // The phone (or the helper) went after its last failed file.
  void went(PhoneCopyCause cause);
  // Files the copy did not try because it stopped.
  void left_out(uint64_t files) { not_copied_ += files; }

  uint64_t not_copied() const { return not_copied_; }
  bool any() const { return not_copied_ > 0; }
  // "{n} file(s) could not be copied from {name}." and the advice for each cause seen. `hint` is
  // the unlock advice for a phone that refuses; `device` is "iPhone", "iPad" or "phone".
  std::string problem(const std::string& name, const std::string& hint, const std::string& device) const;

 private:
  uint64_t not_copied_ = 0;
  std::array<uint64_t, kPhoneCopyCauses> by_cause_{};
  std::string first_other_;
  uint64_t refused_lately_ = 0;
};

}  // namespace qv

/*
 * Counts the files a phone copy could not bring over, sorted by cause, and turns the counts into
 * one text for the user. Failures enter through failed(), and a run of refusals stays open until
 * copied() closes it or went() moves it to the cause that ended the phone or the helper. Files
 * that were not tried raise the total alone, so the total can be larger than the sum of the
 * causes. problem() reads the counts at the end and adds one piece of advice for each cause seen.
 */
#include "phone/copy/phone_copy_problem.h"

#include "engine/backup_folder/anchor.h"

namespace qv {
namespace {

// In the order the advice is given: what ended the copy comes first.
constexpr PhoneCopyCause kAdviceOrder[] = {
    PhoneCopyCause::unplugged,        PhoneCopyCause::drive_gone,    PhoneCopyCause::drive_full,
    PhoneCopyCause::list_unknown,     PhoneCopyCause::list_too_long, PhoneCopyCause::stopped_sharing,
    PhoneCopyCause::leads_out,        PhoneCopyCause::stalled,       PhoneCopyCause::helper_stopped,
    PhoneCopyCause::changed_on_phone, PhoneCopyCause::refused,       PhoneCopyCause::other};

// The switch has no default, so a compiler that checks enum switches can point out a new cause
// that has no text here.
std::string advice(PhoneCopyCause cause, const std::string& hint, const std::string& device,
                   const std::string& first_other) {
  switch (cause) {
    case PhoneCopyCause::unplugged:
      return "It was unplugged before the copy was done. Plug it in again, then back up again; the photos already "
             "copied stay in the backup.";
    case PhoneCopyCause::drive_gone:
      return std::string(kBackupDriveGoneText) +
             " Plug it in again, then back up again; the photos already copied stay in the backup.";
    case PhoneCopyCause::drive_full:
      return "The backup drive is full. Make room on it or use a bigger drive, then back up again.";
    case PhoneCopyCause::list_unknown:
      return "The list of photos that came from the " + device + " could not be read, so the copy stopped. Unplug "
             "the " + device + " and plug it back in, then back up again.";
    case PhoneCopyCause::list_too_long:
      return "The " + device + " listed more files than any phone holds, so its list of photos is not known and the "
             "copy stopped. Unplug the " + device + " and plug it back in, then back up again.";
    case PhoneCopyCause::stopped_sharing:
      return "It stopped sharing its photos before the copy was done. " + hint;
    case PhoneCopyCause::changed_on_phone:
      return "Some were deleted or changed on the " + device + " while they were copied; back up again to copy "
             "the ones still on it.";
    case PhoneCopyCause::leads_out:
      return "A folder in its backup folder is a link that leads outside the backup. Remove or rename that link, "
             "then back up again.";
    case PhoneCopyCause::stalled:
      return "It stopped sending photos. Keep the " + device +
             " unlocked with its screen on until the copy is done, then back up again.";
    case PhoneCopyCause::helper_stopped:
      return "The part of Quorvale Backup that talks to phones stopped. Back up again; if it stops again, unplug "
             "the " + device + " and plug it back in.";
    case PhoneCopyCause::refused:
      return hint;
    case PhoneCopyCause::other:
      return "For example, " + first_other + ".";
  }
  // Reached only by a value that is none of the enumerators; the function must still return a
  // string.
  return hint;
}

}  // namespace

// The causes left out here, such as leads_out or stalled, do not stop the copy. A new cause counts
// as one of those until it is added here.
bool phone_copy_stops(PhoneCopyCause cause) {
  return cause == PhoneCopyCause::unplugged || cause == PhoneCopyCause::drive_gone ||
         cause == PhoneCopyCause::drive_full || cause == PhoneCopyCause::list_unknown ||
         cause == PhoneCopyCause::list_too_long || cause == PhoneCopyCause::stopped_sharing ||
         cause == PhoneCopyCause::helper_stopped;
}

// The file itself is counted first, then any open run of refusals follows it. Two refusals and
// then unplugged give refused 0, unplugged 3 and a total of 3.
void PhoneCopyShortfall::failed(PhoneCopyCause cause, const std::string& line) {
  ++not_copied_;
  ++by_cause_[static_cast<size_t>(cause)];
  if (cause == PhoneCopyCause::other && first_other_.empty()) first_other_ = line;
  // Only copied() and went() end the run; a failure of another kind in between leaves it open.
  if (cause == PhoneCopyCause::refused) ++refused_lately_;
  if (cause == PhoneCopyCause::unplugged || cause == PhoneCopyCause::helper_stopped) went(cause);
}

// Moves counts between causes and leaves the total alone. refused_lately_ is never more than the
// refused count, because both grow together in failed(), so the unsigned subtraction cannot wrap.
// Clearing the run makes a second call change nothing.
void PhoneCopyShortfall::went(PhoneCopyCause cause) {
  by_cause_[static_cast<size_t>(PhoneCopyCause::refused)] -= refused_lately_;
  by_cause_[static_cast<size_t>(cause)] += refused_lately_;
  refused_lately_ = 0;
}

std::string PhoneCopyShortfall::problem(const std::string& name, const std::string& hint,
                                        const std::string& device) const {
  std::string text = std::to_string(not_copied_) + (not_copied_ == 1 ? " file" : " files") +
                     " could not be copied from " + name + ".";
  // A cause missing from kAdviceOrder would still be in the total but get no advice.
  for (PhoneCopyCause cause : kAdviceOrder) {
    if (by_cause_[static_cast<size_t>(cause)] > 0) text += " " + advice(cause, hint, device, first_other_);
  }
  return text;
}

}  // namespace qv

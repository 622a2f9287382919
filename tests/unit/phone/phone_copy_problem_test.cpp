/*
 * Checks the message a user gets when a phone copy falls short. PhoneCopyShortfall collects failed
 * files with their causes, files copied in between and files never tried, and problem() turns them
 * into a count followed by advice for the causes. The order of the calls matters, because a
 * refusal just before the phone goes is put down to its going. The last test fixes which causes
 * end the whole copy.
 */
#include <gtest/gtest.h>

#include "phone/copy/phone_copy_problem.h"

namespace qv {
namespace {

// Handed to problem() by the caller, so this advice can be told apart from the texts that
// problem() brings itself.
const std::string kHint = "Unlock the iPhone and tap Trust if it asks, then back up again.";

// Records one failed file for each cause, in the order given, then the files left out. The last
// argument of problem() is the word for the device inside the advice, while the first names this
// particular phone.
std::string problem_of(const std::vector<PhoneCopyCause>& causes, uint64_t left_out = 0) {
  PhoneCopyShortfall shortfall;
  // Every failure carries the same example text, but the expected messages quote it only for
  // `other`, the cause that has no advice of its own.
  for (PhoneCopyCause cause : causes) shortfall.failed(cause, "DCIM/x.jpg: an error");
  shortfall.left_out(left_out);
  return shortfall.problem("Ann's iPhone", kHint, "iPhone");
}

TEST(PhoneCopyProblem, EachCauseHasItsOwnAdvice) {
  using C = PhoneCopyCause;
  struct Case {
    std::vector<PhoneCopyCause> causes;
    // Files never tried because the copy ended. They are added to the failed ones: one drive_full
    // failure and 17 left out make "18 files". Only causes that end the copy have a number other
    // than 0 here.
    uint64_t left_out;
    std::string problem;
  };
  // With several causes the advice has an order of its own: {refused, stalled} puts the stall
  // first although the refusal came first. The hint follows the other advice, and appears once
  // even for two refusals.
  for (const Case& c : std::vector<Case>{
           {{C::refused}, 0, "1 file could not be copied from Ann's iPhone. " + kHint},
           {{C::refused, C::refused}, 0, "2 files could not be copied from Ann's iPhone. " + kHint},
           {{C::drive_full}, 17,
            "18 files could not be copied from Ann's iPhone. The backup drive is full. Make room on it or use a "
            "bigger drive, then back up again."},
           {{C::drive_gone}, 4,
            "5 files could not be copied from Ann's iPhone. The backup drive was unplugged or can't be reached. Plug "
            "it in again, then back up again; the photos already copied stay in the backup."},
           {{C::stalled}, 0,
            "1 file could not be copied from Ann's iPhone. It stopped sending photos. Keep the iPhone unlocked with "
            "its screen on until the copy is done, then back up again."},
           {{C::leads_out}, 0,
            "1 file could not be copied from Ann's iPhone. A folder in its backup folder is a link that leads "
            "outside the backup. Remove or rename that link, then back up again."},
           {{C::helper_stopped}, 3,
            "4 files could not be copied from Ann's iPhone. The part of Quorvale Backup that talks to phones "
            "stopped. Back up again; if it stops again, unplug the iPhone and plug it back in."},
           {{C::other}, 0, "1 file could not be copied from Ann's iPhone. For example, DCIM/x.jpg: an error."},
           {{C::list_unknown}, 2,
            "3 files could not be copied from Ann's iPhone. The list of photos that came from the iPhone could not be "
            "read, so the copy stopped. Unplug the iPhone and plug it back in, then back up again."},
           {{C::list_too_long}, 2,
            "3 files could not be copied from Ann's iPhone. The iPhone listed more files than any phone holds, so its "
            "list of photos is not known and the copy stopped. Unplug the iPhone and plug it back in, then back up "
            "again."},
           {{C::stopped_sharing}, 5,
            "6 files could not be copied from Ann's iPhone. It stopped sharing its photos before the copy was done. " +
                kHint},
           // Deleted or changed on the phone: no unlock advice, unless another file was refused.
           {{C::changed_on_phone, C::changed_on_phone}, 0,
            "2 files could not be copied from Ann's iPhone. Some were deleted or changed on the iPhone while they "
            "were copied; back up again to copy the ones still on it."},
           {{C::changed_on_phone, C::refused}, 0,
            "2 files could not be copied from Ann's iPhone. Some were deleted or changed on the iPhone while they "
            "were copied; back up again to copy the ones still on it. " + kHint},
           // Refused files just before the phone went were refused because it went.
           {{C::refused, C::unplugged}, 1,
            "3 files could not be copied from Ann's iPhone. It was unplugged before the copy was done. Plug it in "
            "again, then back up again; the photos already copied stay in the backup."},
           // A stall and a refusal each keep their advice, the stall's first.
           {{C::refused, C::stalled}, 0,
            "2 files could not be copied from Ann's iPhone. It stopped sending photos. Keep the iPhone unlocked "
            "with its screen on until the copy is done, then back up again. " + kHint},
       }) {
    EXPECT_EQ(problem_of(c.causes, c.left_out), c.problem);
  }
}

TEST(PhoneCopyProblem, OnlyRefusalsSinceTheLastCopiedFileCountAsUnplugged) {
  PhoneCopyShortfall shortfall;
  shortfall.failed(PhoneCopyCause::refused, "DCIM/a.jpg: no");
  // A copied file shows that the phone was still answering, so the refusal before it stands on its
  // own and keeps its hint.
  shortfall.copied();
  shortfall.failed(PhoneCopyCause::refused, "DCIM/c.jpg: no");
  // went() gives the reason the phone is gone without adding a file, so the count stays at 2. In
  // the table above, unplugged is passed to failed() and does count as a file.
  shortfall.went(PhoneCopyCause::unplugged);
  EXPECT_EQ(shortfall.not_copied(), 2u);
  // Both texts appear: a.jpg, refused before the copied file, brings the hint, and c.jpg, refused
  // after it, is put down to the unplugging. With no copied file in between, the unplugged advice
  // would stand alone, as in the {refused, unplugged} case.
  EXPECT_EQ(shortfall.problem("Ann's iPhone", kHint, "iPhone"),
            "2 files could not be copied from Ann's iPhone. It was unplugged before the copy was done. Plug it in "
            "again, then back up again; the photos already copied stay in the backup. " + kHint);
}

TEST(PhoneCopyProblem, TheCausesThatEndTheCopy) {
  // With these causes no further file can be expected to succeed: the phone, the drive, the helper
  // or the list itself is lost.
  for (PhoneCopyCause cause : {PhoneCopyCause::unplugged, PhoneCopyCause::drive_gone, PhoneCopyCause::drive_full,
                               PhoneCopyCause::list_unknown, PhoneCopyCause::list_too_long,
                               PhoneCopyCause::stopped_sharing,
                               PhoneCopyCause::helper_stopped})
    EXPECT_TRUE(phone_copy_stops(cause));
  // These concern single files, so the copy goes on with the next one.
  for (PhoneCopyCause cause : {PhoneCopyCause::refused, PhoneCopyCause::stalled, PhoneCopyCause::leads_out,
                               PhoneCopyCause::changed_on_phone, PhoneCopyCause::other})
    EXPECT_FALSE(phone_copy_stops(cause));
}

}  // namespace
}  // namespace qv

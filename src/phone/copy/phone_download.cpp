/*
 * Asks the helper for one file and follows its events until the file is saved, fails or goes
 * silent. The request is written and the queue's sender is put in the link's download slot under
 * one lock; the events are then read without that lock, which is taken again to empty the slot.
 * There is one slot, so downloads must run one after another.
 */
#include "phone/copy/phone_download.h"

#include "common/text.h"
#include "engine/copy/copying.h"
#include "phone/helper/helper_link.h"

namespace qv {
namespace {

// The helper ignores longer command lines.
constexpr size_t kMaxGetLineBytes = 64 * 1024;

// A tab parts the fields of the line and a line break ends it, so either one inside a field would
// change what the helper reads.
bool travels_in_a_field(std::string_view text) { return text.find_first_of("\t\r\n") == std::string_view::npos; }

// A "got", success or failure, is this file's answer when it names the part file; one that names
// no file only when no earlier wait of this helper ended without its answer.
bool answers_this_file(const HelperEvent& got, const std::string& part_name, bool late_answer_possible) {
  // After an earlier get went unanswered, a "got" without a path may belong to that older file, so
  // only a matching name is accepted then.
  const std::string saved = json_string_field(got, "path");
  return saved == part_name || (saved.empty() && !late_answer_possible);
}

}  // namespace

std::optional<std::string> get_line(const PhoneDownload& download) {
  const std::string folder = download.folder.string();
  if (!is_valid_utf8(folder) || !travels_in_a_field(folder) || !travels_in_a_field(download.helper_id) ||
      !travels_in_a_field(download.part_name)) {
    return std::nullopt;
  }
  std::string line = "get\t" + download.helper_id + "\t" + std::to_string(download.index) + "\t" + folder + "\t" +
                     download.part_name + "\n";
  // The size includes the closing line feed; a line of exactly 65536 bytes still passes.
  if (line.size() > kMaxGetLineBytes) return std::nullopt;
  return line;
}

std::optional<DownloadFailure> download_phone_file(const PhoneDownload& download, const SharedProgress& progress,
                                                   std::chrono::milliseconds event_wait) {
  const auto line = get_line(download);
  if (!line) {
    return DownloadFailure{"its name or folder cannot be sent to the phone helper (it holds a tab or a line break, or "
                           "is too long)"};
  }
  HelperEventQueue queue = make_helper_event_queue();
  bool late_answer_possible = false;
  {
    auto link = lock_helper_link();
    // The slot is filled before the line is written, so that even the quickest answer finds a
    // receiver.
    link->download_slot.emplace(std::move(queue.sender));
    late_answer_possible = link->unanswered_gets > 0;
    if (!link->helper_stdin || !link->helper_stdin->write(*line)) {
      link->download_slot.reset();
      return DownloadFailure{"the phone helper is not running"};
    }
  }
  std::optional<DownloadFailure> error;
  bool unanswered = false;
  uint64_t seen = 0;
  for (;;) {
    // The wait starts anew with each event, so a large file may take far longer than event_wait in
    // all, as long as events keep coming.
    auto received = queue.receiver.receive(event_wait);
    if (received.outcome == HelperEventReceiver::Outcome::timed_out) {
      error = DownloadFailure{kPhoneStoppedSendingText};
      unanswered = true;
      break;
    }
    if (received.outcome == HelperEventReceiver::Outcome::closed) {
      // Not marked unanswered: with the helper gone, no late answer can follow.
      error = DownloadFailure{"the phone helper stopped"};
      break;
    }
    const HelperEvent& event = received.event;
    const std::string ev = json_string_field(event, "ev");
    if (ev == kUnreadableLineEvent) {
      // It may have been this file's answer, or a new list that changed what the index names.
      error = DownloadFailure{kHelperLineUnreadableText};
      unanswered = true;
      break;
    }
    if (ev == "bytes") {
      const auto n = event.find("n");
      const uint64_t now = n != event.end() && n->is_number_unsigned() ? n->get<uint64_t>() : 0;
      // "n" is a running total, not a step: 4000 and then 10000 add 4000 and 6000. A missing or
      // smaller value adds nothing.
      if (now > seen) {
        add_progress_bytes(progress, now - seen);
        seen = now;
      }
      continue;
    }
    if (!answers_this_file(event, download.part_name, late_answer_possible)) continue;
    const auto ok = event.find("ok");
    if (ok != event.end() && ok->is_boolean() && ok->get<bool>()) {
      // Adds what the events did not report: with a size of 12000 and 10000 seen, the last 2000.
      if (download.size > seen) add_progress_bytes(progress, download.size - seen);
      break;
    }
    const auto gone = event.find("gone");
    if (gone != event.end() && gone->is_boolean() && gone->get<bool>()) {
      error = DownloadFailure{kGoneFromPhoneText, true};
    } else {
      error = DownloadFailure{json_string_field(event, "msg")};
    }
    break;
  }
  auto link = lock_helper_link();
  link->download_slot.reset();
  // Later downloads read this count to know that a "got" without a path may not be theirs.
  if (unanswered) ++link->unanswered_gets;
  return error;
}

}  // namespace qv

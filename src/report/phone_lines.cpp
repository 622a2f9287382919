/*
 * Gives each phone one line, in the order received. The phone's state picks the kind, wording and
 * button; facts about the last copy are then added if there ever was one, whether or not the phone
 * is plugged in now. With no phones at all, a single hint takes their place.
 */
#include "report/phone_lines.h"

#include "report/report_text.h"

namespace qv {

namespace {

const char* const kShowMe = "Show me how";

// The states are tested in turn, and any state not named here falls through to the "Not plugged
// in" line at the end.
ReportLine line_for_state(const ReportContext& context, const ReportPhone& phone) {
  const bool iphone = phone.kind == "iphone";
  if (phone.state == "ready" && phone.on) return ReportLine("phones", "ok", phone.name, "Plugged in · photos backed up");
  // Only a phone whose photos are not switched on gets here, because the test above has already
  // returned for the others.
  if (phone.state == "ready") {
    ReportLine line("phones", "warn", phone.name, "Plugged in · photos not backed up yet");
    // The argument is this phone's key, so the action concerns one phone. The "phones" action used
    // further down carries no argument.
    line.set_action("phone", phone.key, "Back up its photos");
    return line;
  }
  if (phone.state == "needs_ok") {
    ReportLine line("phones", "warn", phone.name, "Plugged in · waiting for your OK on the phone");
    line.text = iphone ? "Unlock the iPhone and tap Trust." : "Unlock the phone and tap Allow.";
    line.set_action("phones", "", kShowMe);
    return line;
  }
  if (phone.state == "not_sharing") {
    ReportLine line("phones", "warn", phone.name, "Charging only · not sharing its photos");
    line.text = iphone ? "Unlock the iPhone and tap Trust. If nothing shows, this PC needs Apple's free Apple "
                         "Devices app."
                       : "On the phone, pick File transfer.";
    line.set_action("phones", "", kShowMe);
    return line;
  }
  // A last_ok of 0 means no copy yet, and the date is then not formatted at all.
  return ReportLine("phones", "info", phone.name,
                    phone.last_ok > 0 ? "Not plugged in · last copied " +
                                            day_text(phone.last_ok, context.clock.unix_secs())
                                      : "Not plugged in · not copied yet");
}

// Called only when last_ok is above 0, since "Last copied" is written without a further check.
void add_last_copy_facts(const ReportPhone& phone, ReportLine& line) {
  line.path = phone.folder;
  const PhoneRun& last = phone.last;
  line.add_fact("Photos and videos", with_commas(last.media));
  line.add_fact("Last copied", moment_text(phone.last_ok));
  // Without an oldest date the fact is left out. Equal oldest and newest values give one month
  // instead of the same month twice, joined by "to".
  if (!last.oldest.empty())
    line.add_fact("Taken", last.oldest == last.newest ? month_text(last.oldest)
                                                      : month_text(last.oldest) + " to " + month_text(last.newest));
  if (last.also_in_backup > 0)
    line.add_fact("Already in the backup", with_commas(last.also_in_backup) + " from this PC (not copied twice)");
}

}  // namespace

void add_phone_lines(const ReportContext& context, const std::vector<ReportPhone>& phones,
                     std::vector<ReportLine>& lines) {
  // Returning here keeps the hint from ever standing beside real phone lines.
  if (phones.empty()) {
    lines.emplace_back("phones", "info", "No phone plugged in",
                       "Plug a phone in with its charging cable to back up its photos.");
    return;
  }
  for (const auto& phone : phones) {
    ReportLine line = line_for_state(context, phone);
    if (phone.last_ok > 0) add_last_copy_facts(phone, line);
    lines.push_back(std::move(line));
  }
}

}  // namespace qv

// Every record file the program keeps, read from the same text: settings, history, the list of
// recent files, the names left out, the network folders, the stored terms, the backup folders used, a backup
// folder's mark, the record of its drive's clock and the copies a backup found equal to their sources. What
// is read, written back in the program's own form, reads as the same record.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/history.h"
#include "app/record_fields.h"
#include "app/settings.h"
#include "app/terms.h"
#include "common/json_record.h"
#include "engine/backup_folder/mark.h"
#include "engine/backup_folder/known_folders.h"
#include "engine/copy/drive_clock_record.h"
#include "engine/copy/equal_copies_text.h"
#include "engine/scan/equal_copies_file.h"
#include "engine/scan/left_out_names.h"
#include "fuzz_check.h"
#include "mac/known_shares.h"

namespace {

using namespace qv;

void use_private_data_folder() {
  static const bool done = [] {
    ::setenv("QV_APP_DATA_DIR", (fuzz::private_folder() + "/data").c_str(), 1);
    return true;
  }();
  (void)done;
}

// A plain write: the program's own atomic write flushes to disk, far too slow for every input.
void write_record(const std::filesystem::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  QV_FUZZ_CHECK(file.good(), "the harness can write its record file");
}

void settings_read_back(std::string_view text) {
  const auto json = parse_record_text(text);
  if (!json) return;
  const auto settings = settings_from_json(*json);
  if (!settings) return;
  const auto again = parse_record_text(settings_file_text(*settings));
  QV_FUZZ_CHECK(again.has_value(), "the settings file the program writes reads as JSON");
  QV_FUZZ_CHECK(settings_from_json(*again) == settings, "written settings read back the same");
}

void history_read_back(std::string_view text) {
  write_record(history_json_path(), text);
  std::vector<Run> runs = load_history();
  if (runs.empty()) return;
  write_record(history_json_path(), history_json(runs));
  // A time that is not finite is stored as 0, so that the history stays readable.
  for (Run& run : runs)
    if (!std::isfinite(run.seconds)) run.seconds = 0;
  QV_FUZZ_CHECK(load_history() == runs, "written history reads back the same");
}

void recent_read(std::string_view text) {
  write_record(recent_json_path(), text);
  (void)load_recent();
}

// The names the last backup left out: what is read is the record of its folder, whole; a record
// tied to a folder's mark tells nothing of a folder without that mark, and what is written back
// reads as the same record.
void left_out_read(std::string_view text) {
  write_record(left_out_json_path(), text);
  forget_left_out_names();
  const LeftOutNames record = *load_left_out_names();
  QV_FUZZ_CHECK(!record.dir.empty() || record.names.empty(), "names are read only with their folder");
  if (record.dir.empty()) return;
  QV_FUZZ_CHECK(left_out_of(record.dir).size() == (record.drive.mark.empty() ? record.names.size() : 0),
                "the folder's names are all told, and only for its own mark");
  write_left_out_names(record.dir, record.drive, record.names);
  const LeftOutNames again = *load_left_out_names();
  QV_FUZZ_CHECK(again.dir == record.dir && again.drive == record.drive && again.names.size() == record.names.size(),
                "a written record reads back the same");
}

void backup_folders_read(std::string_view text) {
  write_record(remembered_backup_folders_path(), text);
  (void)is_proven_backup_folder("/Volumes/Drive/Family Backup");
}

// A backup folder's mark, as any drive may hold it: whatever it holds, it is a mark, never none;
// only an id of its own form is taken, and a mark written back in the program's own form reads as
// the same mark.
void backup_folder_mark_read(std::string_view text) {
  const std::filesystem::path folder = fuzz::private_folder() + "/marked";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / std::string(kBackupFolderMarkName);
  write_record(file, text);
  const FoundMark found = find_backup_folder_mark(folder);
  QV_FUZZ_CHECK(found.state != MarkState::none, "a mark that is there is never taken for no mark");
  QV_FUZZ_CHECK((found.state == MarkState::readable) == found.mark.has_value(), "only a readable mark is read");
  const auto& mark = found.mark;
  if (!mark) return;
  QV_FUZZ_CHECK(mark->id.size() == 32 && mark->id.find_first_not_of("0123456789abcdef") == std::string::npos,
                "a mark's id is 32 lower-case hexadecimal digits");
  QV_FUZZ_CHECK(text.find(mark->id) != std::string_view::npos, "a mark's id is read, not made up");
  write_record(file, backup_folder_mark_text(*mark));
  const auto again = read_backup_folder_mark(folder);
  QV_FUZZ_CHECK(again && again->id == mark->id && again->owner == mark->owner, "a written mark reads back the same");
}

// The record of a drive's clock, as any drive may hold it: a damaged one holds no run, so no copy is
// judged by it; one that reads is in order and reads back the same once written.
void drive_clock_record_read(std::string_view text) {
  const DriveClockRecord record = parse_drive_clock_record(text);
  QV_FUZZ_CHECK(!record.damaged || record.runs.empty(), "a damaged record holds no run");
  QV_FUZZ_CHECK(record.runs.size() <= kMostClockRuns, "a record holds a bounded number of runs");
  for (size_t i = 0; i < record.runs.size(); ++i) {
    const ClockRun& run = record.runs[i];
    QV_FUZZ_CHECK(run.ahead_least <= run.ahead_most && (!run.to || *run.to >= run.from), "each run is in order");
    QV_FUZZ_CHECK(i == 0 || record.runs[i - 1].from <= run.from, "the runs are in order");
    if (const auto most = record.most_ahead_at(run.from + run.ahead_least))
      QV_FUZZ_CHECK(*most >= run.ahead_most, "a copy is judged by the run that makes it oldest");
  }
  if (record.damaged) return;
  QV_FUZZ_CHECK(parse_drive_clock_record(drive_clock_record_text(record)).runs == record.runs,
                "a written record reads back the same");
}

// The copies found equal: only a whole memo in the program's own form is read, so what is read is
// written back as that very text; the backup folder's memo file reads as its text does.
void equal_copies_read_back(std::string_view text) {
  const auto entries = read_equal_copies_text(text);
  if (entries) QV_FUZZ_CHECK(equal_copies_text(*entries) == text, "a memo read is written back as the same text");
  const std::filesystem::path folder = fuzz::private_folder() + "/memo";
  std::filesystem::create_directories(folder);
  const std::string id = "5f0c2d9e8a7b41c3a6e2d1f09b8c7a65";
  write_record(folder / std::string(kBackupFolderMarkName), id + "\n");
  std::filesystem::create_directories(equal_copies_path(id).parent_path());
  write_record(equal_copies_path(id), text);
  QV_FUZZ_CHECK(load_equal_copies(folder) == entries.value_or(std::vector<EqualCopy>{}),
                "the memo file is read as its text");
}

void terms_read_back(std::string_view text) {
  const auto terms = parse_terms(text);
  if (!terms) return;
  QV_FUZZ_CHECK(parse_terms(terms_json(*terms).dump()) == terms, "written terms read back the same");
}

void known_shares_read_back(std::string_view text) {
  const auto known = parse_known_shares(text);
  if (!known) return;
  const auto again = parse_known_shares(known_shares_text(*known));
  QV_FUZZ_CHECK(again.has_value() && again->shares == known->shares, "written network folders read back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  use_private_data_folder();
  const std::string_view text = fuzz::as_text(data, size);
  settings_read_back(text);
  history_read_back(text);
  recent_read(text);
  left_out_read(text);
  backup_folders_read(text);
  backup_folder_mark_read(text);
  drive_clock_record_read(text);
  equal_copies_read_back(text);
  terms_read_back(text);
  known_shares_read_back(text);
  return 0;
}

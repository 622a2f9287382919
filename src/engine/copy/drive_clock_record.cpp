#include "engine/copy/drive_clock_record.h"

#include <algorithm>
#include <limits>

#include "common/json_record.h"
#include "common/own_record_file.h"
#include "engine/copy/drive_clock.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

// Far more than the record of kMostClockRuns runs takes.
constexpr size_t kMostRecordBytes = 256 * 1024;
// Times and offsets past these are no clock's: the sums below then never overflow.
constexpr int64_t kLatestTime = std::numeric_limits<int64_t>::max() / 4;
constexpr int64_t kFarthestAhead = std::numeric_limits<int64_t>::max() / 8;
// A run whose clock lies this close to the one before joins it, as long as the two stay within
// kWidestJoinedSpread of each other.
constexpr int64_t kSameClock = kCoarsestTimeStep;
constexpr int64_t kWidestJoinedSpread = 5 * kCoarsestTimeStep;

std::optional<int64_t> whole_number(const ojson& value, int64_t least, int64_t most) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(most)) return std::nullopt;
  const int64_t number = value.get<int64_t>();
  if (number < least || number > most) return std::nullopt;
  return number;
}

std::optional<ClockRun> run_from(const ojson& value) {
  if (!value.is_object()) return std::nullopt;
  const auto member = [&](const char* key) -> const ojson* {
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
  };
  const ojson *from = member("from"), *to = member("to"), *least = member("ahead_least"), *most = member("ahead_most");
  if (!from || !to || !least || !most) return std::nullopt;
  ClockRun run;
  const auto begun = whole_number(*from, 0, kLatestTime);
  const auto low = whole_number(*least, -kFarthestAhead, kFarthestAhead);
  const auto high = whole_number(*most, -kFarthestAhead, kFarthestAhead);
  if (!begun || !low || !high || *low > *high) return std::nullopt;
  run.from = *begun;
  run.ahead_least = *low;
  run.ahead_most = *high;
  if (!to->is_null()) {
    run.to = whole_number(*to, run.from, kLatestTime);
    if (!run.to) return std::nullopt;
  }
  return run;
}

DriveClockRecord damaged() {
  DriveClockRecord record;
  record.damaged = true;
  return record;
}

}  // namespace

std::optional<int64_t> DriveClockRecord::most_ahead_at(int64_t stamp) const {
  std::optional<int64_t> most;
  for (size_t i = 0; i < runs.size(); ++i) {
    const ClockRun& run = runs[i];
    // A run that never ended copied until the next one began, or until now.
    const int64_t ended = run.to ? *run.to : i + 1 < runs.size() ? runs[i + 1].from : kLatestTime;
    // A stamp is cut down to the drive's step, no coarser than FAT's; the most ahead allows for the
    // step already (copy_times.h).
    if (stamp < run.from + run.ahead_least - kCoarsestTimeStep || stamp > ended + run.ahead_most) continue;
    most = std::max(most.value_or(run.ahead_most), run.ahead_most);
  }
  return most;
}

DriveClockRecord parse_drive_clock_record(std::string_view text) {
  const StrictJson json = read_json_strict(text);
  if (!json.problem.empty() || !json.value.is_object()) return damaged();
  const auto list = json.value.find("runs");
  if (list == json.value.end() || !list->is_array() || list->size() > kMostClockRuns) return damaged();
  DriveClockRecord record;
  for (const ojson& value : *list) {
    auto run = run_from(value);
    if (!run || (!record.runs.empty() && run->from < record.runs.back().from)) return damaged();
    record.runs.push_back(*run);
  }
  return record;
}

std::string drive_clock_record_text(const DriveClockRecord& record) {
  ojson runs = ojson::array();
  for (const ClockRun& run : record.runs)
    runs.push_back({{"from", run.from},
                    {"to", run.to ? ojson(*run.to) : ojson(nullptr)},
                    {"ahead_least", run.ahead_least},
                    {"ahead_most", run.ahead_most}});
  return ojson{{"runs", std::move(runs)}}.dump() + "\n";
}

DriveClockRecord read_drive_clock_record(const fs::path& folder) {
  const fs::path path = folder / std::string(kDriveClockRecordName);
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error || status.type() == fs::file_type::not_found) return {};
  const auto text = read_small_file(path, kMostRecordBytes);
  return text ? parse_drive_clock_record(*text) : damaged();
}

std::string write_drive_clock_record(const fs::path& folder, const DriveClockRecord& record) {
  return write_file_atomic(folder / std::string(kDriveClockRecordName), drive_clock_record_text(record));
}

DriveClockRecord with_run_begun(DriveClockRecord record, const ClockRun& run) {
  record.damaged = false;  // what could not be read holds no run, and is written over
  // A computer clock set back since the last run keeps the runs in order: this one begins no
  // earlier than the last one did.
  ClockRun begun = run;
  if (!record.runs.empty()) begun.from = std::max(begun.from, record.runs.back().from);
  begun.to.reset();
  record.runs.push_back(begun);
  if (record.runs.size() > kMostClockRuns)
    record.runs.erase(record.runs.begin(), record.runs.end() - static_cast<ptrdiff_t>(kMostClockRuns));
  return record;
}

DriveClockRecord with_last_run_ended(DriveClockRecord record, int64_t to, int64_t ahead_least, int64_t ahead_most) {
  if (record.runs.empty()) return record;
  ClockRun& last = record.runs.back();
  last.to = std::max(to, last.from);
  last.ahead_least = std::min(last.ahead_least, ahead_least);
  last.ahead_most = std::max(last.ahead_most, ahead_most);
  if (record.runs.size() < 2) return record;
  ClockRun& before = record.runs[record.runs.size() - 2];
  // A run that never ended lies between them, or the clock moved: they stay apart.
  const int64_t least = std::min(before.ahead_least, last.ahead_least), most = std::max(before.ahead_most, last.ahead_most);
  if (!before.to || last.ahead_least < before.ahead_least - kSameClock || last.ahead_most > before.ahead_most + kSameClock ||
      most - least > kWidestJoinedSpread)
    return record;
  before.to = last.to;
  before.ahead_least = least;
  before.ahead_most = most;
  record.runs.pop_back();
  return record;
}

bool is_drive_clock_record_name(std::string_view name) { return is_record_or_its_temp_name(name, kDriveClockRecordName); }

}  // namespace qv

#include "app/history.h"

#include <cmath>

#include "app/flags.h"
#include "app/record_fields.h"
#include "common/json_record.h"
#include "common/local_time.h"
#include "common/path_components.h"
#include "common/text.h"

namespace qv {

using ojson = nlohmann::ordered_json;

namespace {

bool read_run(const ojson& value, Run& out) {
  if (!value.is_object()) return false;
  const auto f = RecordFields::open(
      value, {"when", "ok", "kind", "message", "dest", "snapshot", "files_new", "files_changed", "total_files",
              "total_bytes", "bytes_added", "seconds", "problems", "ejected", "phones", "files_not_saved"});
  const auto read_phone = [](const ojson& element, PhoneRun& run) {
    auto read = phone_run_from_json(element);
    if (!read) return false;
    run = std::move(*read);
    return true;
  };
  return f && read_field((*f)[0], out.when) && read_field((*f)[1], out.ok) && read_field((*f)[2], out.kind) &&
         read_field((*f)[3], out.message) && read_field((*f)[4], out.dest) && read_field((*f)[5], out.snapshot) &&
         read_field((*f)[6], out.files_new) && read_field((*f)[7], out.files_changed) &&
         read_field((*f)[8], out.total_files) && read_field((*f)[9], out.total_bytes) &&
         read_field((*f)[10], out.bytes_added) && read_field((*f)[11], out.seconds) &&
         read_field((*f)[12], out.problems) && read_field((*f)[13], out.ejected) &&
         read_list((*f)[14], out.phones, read_phone) && read_field((*f)[15], out.files_not_saved);
}

struct StoredHistory {
  std::vector<Run> runs;
  bool unusable = false;  // the file exists but is not a history
};

StoredHistory read_stored_history() {
  StoredHistory stored;
  const FileText file = read_file_text(history_json_path());
  if (file.missing || (file.ok && file.text.empty())) return stored;
  const auto json = file.ok ? parse_record_text(file.text) : std::nullopt;
  std::vector<Run> runs;
  if (json && json->is_array() && read_list(&*json, runs, read_run)) {
    stored.runs = std::move(runs);
  } else {
    stored.unusable = true;
  }
  return stored;
}

std::string compact(const ojson& value) { return value.dump(-1, ' ', false, ojson::error_handler_t::replace); }

}  // namespace

std::filesystem::path history_json_path() { return data_dir() / "history.json"; }
std::filesystem::path recent_json_path() { return data_dir() / "recent.json"; }

std::vector<Run> load_history() { return read_stored_history().runs; }

ojson run_json(const Run& run) {
  ojson phones = ojson::array();
  for (const auto& phone : run.phones) phones.push_back(phone_run_json(phone));
  ojson json{{"when", run.when},
               {"ok", run.ok},
               {"kind", run.kind},
               {"message", run.message},
               {"dest", run.dest},
               {"snapshot", run.snapshot},
               {"files_new", run.files_new},
               {"files_changed", run.files_changed},
               {"total_files", run.total_files},
               {"total_bytes", run.total_bytes},
               {"bytes_added", run.bytes_added},
               // null would make the whole history unreadable at the next load
               {"seconds", std::isfinite(run.seconds) ? run.seconds : 0.0},
               {"problems", run.problems},
               {"ejected", run.ejected},
               {"phones", std::move(phones)}};
  // Left out while unknown, so a record of an earlier release is never told as saving every file.
  if (run.files_not_saved) json["files_not_saved"] = *run.files_not_saved;
  return json;
}

std::string write_run_json(const Run& run) { return compact(run_json(run)); }

std::string history_json(const std::vector<Run>& runs) {
  std::string text = "[";
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i) text += ',';
    text += write_run_json(runs[i]);
  }
  text += ']';
  return text;
}

void append_history(const Run& run) {
  forget_backup_index_and_rebuild();
  StoredHistory stored = read_stored_history();
  // A history that cannot be moved aside is kept as it is: this run goes unrecorded rather than
  // every earlier one being lost.
  if (stored.unusable && !keep_aside_before_replacing(history_json_path()).empty()) return;
  stored.runs.insert(stored.runs.begin(), run);
  if (stored.runs.size() > max_history_runs) stored.runs.resize(max_history_runs);
  write_file_atomic(history_json_path(), history_json(stored.runs));
}

namespace {

void write_recent_record(const Recent& recent) {
  const size_t kept = std::min(recent.copied.size(), max_recent_copied);
  const std::vector<std::string> first(recent.copied.begin(), recent.copied.begin() + kept);
  const ojson record{{"dir", recent.dir}, {"when", recent.when}, {"copied", first}};
  write_file_atomic(recent_json_path(), compact(record));
}

}  // namespace

void write_recent(const std::string& dir, const std::vector<std::string>& copied) {
  write_recent_record({dir, now_secs(), copied});
}

void move_recent(const std::filesystem::path& from, const std::filesystem::path& to) {
  Recent recent = load_recent();
  if (recent.dir.empty() || !same_components(std::filesystem::path(recent.dir), from)) return;
  recent.dir = path_text(to);
  write_recent_record(recent);
}

Recent load_recent() {
  const FileText file = read_file_text(recent_json_path());
  if (!file.ok) return {};
  const auto json = parse_record_text(file.text);
  if (!json || !json->is_object()) return {};
  Recent recent;
  const auto f = RecordFields::open(*json, {"dir", "when", "copied"});
  if (!f || !read_field((*f)[0], recent.dir) || !read_field((*f)[1], recent.when) ||
      !read_field((*f)[2], recent.copied))
    return {};
  return recent;
}

bool is_file_backup(const Run& run) { return run.kind != "phone"; }

}  // namespace qv

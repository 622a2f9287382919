#include "engine/scan/left_out_names.h"

#include "app/record_fields.h"
#include "app/settings.h"
#include "common/json_record.h"
#include "common/local_time.h"
#include "common/path_components.h"
#include "common/text.h"

namespace qv {
namespace {

// Enough for every name a list on screen tells, and bounded whatever a backup finds.
constexpr size_t kMaxKept = 10000;

const char* why_text(LeftOutWhy why) {
  switch (why) {
    case LeftOutWhy::twin: return "twin";
    case LeftOutWhy::too_large: return "too_large";
    case LeftOutWhy::name: return "name";
  }
  return "twin";
}

bool read_why(const ojson* value, LeftOutWhy& why) {
  std::string text;
  if (!value || !read_field(value, text)) return false;
  for (LeftOutWhy each : {LeftOutWhy::twin, LeftOutWhy::too_large, LeftOutWhy::name})
    if (text == why_text(each)) {
      why = each;
      return true;
    }
  return false;
}

bool read_name(const ojson& value, LeftOutName& name) {
  const auto f = RecordFields::open(value, {"why", "rel", "source", "size", "files", "note"});
  return f && read_why((*f)[0], name.why) && read_field((*f)[1], name.rel) && read_field((*f)[2], name.source) &&
         read_field((*f)[3], name.size) && read_field((*f)[4], name.files) && read_field((*f)[5], name.note);
}

void write_record(const std::string& dir, int64_t when, const std::vector<LeftOutName>& names) {
  ojson list = ojson::array();
  for (size_t at = 0; at < names.size() && at < kMaxKept; ++at) {
    const LeftOutName& name = names[at];
    list.push_back({{"why", why_text(name.why)}, {"rel", name.rel}, {"source", name.source}, {"size", name.size},
                    {"files", name.files}, {"note", name.note}});
  }
  const ojson record{{"dir", dir}, {"when", when}, {"names", list}};
  write_file_atomic(left_out_json_path(), record.dump(-1, ' ', false, ojson::error_handler_t::replace));
}

}  // namespace

std::filesystem::path left_out_json_path() { return data_dir() / "left-out.json"; }

void write_left_out_names(const std::string& dir, const std::vector<LeftOutName>& names) {
  write_record(dir, now_secs(), names);
}

void move_left_out_names(const std::filesystem::path& from, const std::filesystem::path& to) {
  LeftOutNames record = load_left_out_names();
  if (record.dir.empty() || !same_components(std::filesystem::path(record.dir), from)) return;
  write_record(path_text(to), record.when, record.names);
}

LeftOutNames load_left_out_names() {
  const FileText file = read_file_text(left_out_json_path());
  if (!file.ok) return {};
  const auto json = parse_record_text(file.text);
  if (!json || !json->is_object()) return {};
  LeftOutNames record;
  const auto f = RecordFields::open(*json, {"dir", "when", "names"});
  if (!f || !read_field((*f)[0], record.dir) || !read_field((*f)[1], record.when) ||
      !read_list((*f)[2], record.names, read_name))
    return {};
  return record;
}

std::vector<LeftOutName> left_out_of(const std::filesystem::path& dir) {
  LeftOutNames record = load_left_out_names();
  if (record.dir.empty() || !same_components(std::filesystem::path(record.dir), dir)) return {};
  return std::move(record.names);
}

LeftOutLookup::LeftOutLookup(const std::vector<LeftOutName>& names) {
  for (const LeftOutName& name : names) by_rel_.emplace(name.rel, name);
}

bool LeftOutLookup::was_twin(const std::string& rel) const {
  const auto found = by_rel_.find(rel);
  return found != by_rel_.end() && found->second.why == LeftOutWhy::twin;
}

bool LeftOutLookup::refused_at(const std::string& rel, uint64_t size) const {
  const auto found = by_rel_.find(rel);
  return found != by_rel_.end() && found->second.why == LeftOutWhy::too_large && found->second.size == size;
}

}  // namespace qv

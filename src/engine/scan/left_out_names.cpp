/*
 * Keeps one record of names left out of a backup, as JSON in the data folder, and answers from a
 * parsed copy while that file stays the same. Loads and writes share this cache under one mutex: a
 * load reuses the record when the opened file's identity matches, and a write replaces both the
 * file and the cache. Callers hold shared pointers to constant records, so one in use outlives its
 * replacement. Names are handed out only for the folder the record was written for, and the mark
 * or drive details are weighed as well.
 */
#include "engine/scan/left_out_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "app/record_fields.h"
#include "app/settings.h"
#include "common/file_descriptor.h"
#include "common/json_record.h"
#include "common/local_time.h"
#include "common/path_components.h"
#include "common/text.h"
#include "engine/backup_folder/mark.h"

namespace qv {
namespace {

// Enough for every name a list on screen tells, and bounded whatever a backup finds.
constexpr size_t kMaxKept = 10000;
// What the program writes stays below this; a larger file is no record of ours and is not read.
constexpr size_t kMaxWrittenBytes = 8u << 20;
constexpr size_t kMaxReadBytes = 2 * kMaxWrittenBytes;

// These words are stored in the file and read_why compares against them, so a changed word no
// longer matches records already written.
const char* why_text(LeftOutWhy why) {
  switch (why) {
    case LeftOutWhy::twin: return "twin";
    case LeftOutWhy::too_large: return "too_large";
    case LeftOutWhy::name: return "name";
  }
  return "twin";
}

// A missing or unknown word gives false and leaves `why` as it was.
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
  // Fields are fetched by their position in this list, so index 3 is the size; a key inserted in
  // the middle shifts every index after it.
  const auto f = RecordFields::open(value, {"why", "rel", "source", "size", "files", "note", "drive_said"});
  return f && read_why((*f)[0], name.why) && read_field((*f)[1], name.rel) && read_field((*f)[2], name.source) &&
         read_field((*f)[3], name.size) && read_field((*f)[4], name.files) && read_field((*f)[5], name.note) &&
         read_field((*f)[6], name.drive_said);
}

std::optional<LeftOutNames> record_from_text(const std::string& text) {
  const auto json = parse_record_text(text);
  if (!json || !json->is_object()) return std::nullopt;
  LeftOutNames record;
  const auto f = RecordFields::open(*json, {"dir", "when", "mark", "format", "largest_file", "names"});
  if (!f || !read_field((*f)[0], record.dir) || !read_field((*f)[1], record.when) ||
      !read_field((*f)[2], record.drive.mark) || !read_field((*f)[3], record.drive.format) ||
      !read_field((*f)[4], record.drive.largest_file) || !read_list((*f)[5], record.names, read_name))
    return std::nullopt;
  // A longer list is cut to its first 10000 names, not refused.
  if (record.names.size() > kMaxKept) record.names.resize(kMaxKept);
  return record;
}

ojson name_json(const LeftOutName& name) {
  ojson json{{"why", why_text(name.why)}, {"rel", name.rel}, {"source", name.source}, {"size", name.size},
             {"files", name.files}, {"note", name.note}};
  // The key is written only when true, so records hold entries both with and without it.
  if (name.drive_said) json["drive_said"] = true;
  return json;
}

// File names may hold bytes that are not valid UTF-8. They are replaced, where the default handler
// would throw, so such a name reads back altered.
std::string dump(const ojson& json) { return json.dump(-1, ' ', false, ojson::error_handler_t::replace); }

// The file's identity: a record written again (a new file renamed into place) is another file.
struct FileIdentity {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0, ctime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Times become whole nanoseconds: 5 seconds and 20 nanoseconds give 5000000020.
FileIdentity identity_of(const std::filesystem::path& path, const struct stat& st) {
  return {path.native(), st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000ll + st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec * 1'000'000'000ll + st.st_ctim.tv_nsec};
}

// The record as last read, by the identity of the file it was read from.
struct KeptRecord {
  // Guards identity and record together, since the record may be reused only for the file the
  // identity describes.
  std::mutex mutex;
  std::optional<FileIdentity> identity;
  std::shared_ptr<const LeftOutNames> record;
};

KeptRecord& kept() {
  static KeptRecord kept;
  return kept;
}

// One shared empty record, so that callers can use the result of a load without checking for null.
const std::shared_ptr<const LeftOutNames>& no_record() {
  static const auto none = std::make_shared<const LeftOutNames>();
  return none;
}

// The whole file when it is no larger than `limit` bytes.
std::optional<std::string> read_bounded(int fd, size_t size, size_t limit) {
  if (size > limit) return std::nullopt;
  std::string text(size, '\0');
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, text.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    // A file that ends before its expected size gives nothing, not a shortened text.
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return text;
}

void write_record(const LeftOutNames& record) {
  ojson list = ojson::array();
  size_t bytes = 0;
  for (size_t at = 0; at < record.names.size() && at < kMaxKept; ++at) {
    ojson name = name_json(record.names[at]);
    bytes += dump(name).size() + 1;
    // The names may take 8388608 - 65536 = 8323072 bytes, a separator counted for each; the entry
    // that crosses this and those after it are dropped.
    if (bytes > kMaxWrittenBytes - 64 * 1024) break;  // room for the rest of the record
    list.push_back(std::move(name));
  }
  ojson json{{"dir", record.dir}, {"when", record.when}, {"mark", record.drive.mark}, {"format", record.drive.format}};
  if (record.drive.largest_file) json["largest_file"] = record.drive.largest_file;
  json["names"] = std::move(list);
  const std::string text = dump(json);
  KeptRecord& cache = kept();
  // Held across the write and the stat, so no load in this process can fill the cache in between.
  std::lock_guard lock(cache.mutex);
  // Emptied before the write, so that if a later step fails the next load goes to the file.
  cache.identity.reset();
  cache.record.reset();
  if (!write_file_atomic(left_out_json_path(), text).empty()) return;
  // What was written is kept as read; a name dropped to keep the file bounded is dropped here too.
  struct stat st {};
  if (::stat(left_out_json_path().c_str(), &st) != 0) return;
  if (auto written = record_from_text(text)) {
    cache.identity = identity_of(left_out_json_path(), st);
    cache.record = std::make_shared<const LeftOutNames>(std::move(*written));
  }
}

bool names_folder(const LeftOutNames& record, const std::filesystem::path& dir) {
  return !record.dir.empty() && same_components(std::filesystem::path(record.dir), dir);
}

}  // namespace

std::filesystem::path left_out_json_path() { return data_dir() / "left-out.json"; }

LeftOutTie left_out_tie(const std::filesystem::path& dir, const DriveLimits& limits) {
  LeftOutTie tie;
  if (auto mark = read_backup_folder_mark(dir)) tie.mark = mark->id;
  tie.format = volume_format_name(limits.format);
  tie.largest_file = limits.largest_file.value_or(0);
  return tie;
}

void write_left_out_names(const std::string& dir, const LeftOutTie& drive, const std::vector<LeftOutName>& names) {
  write_record({dir, now_secs(), drive, names});
}

void move_left_out_names(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The load has released the mutex by the time it returns, so write_record can take it again
  // below. The record is constant and shared, hence the copy; only its folder changes, while its
  // time, drive and names carry over.
  const auto record = load_left_out_names();
  if (!names_folder(*record, from)) return;
  LeftOutNames moved = *record;
  moved.dir = path_text(to);
  write_record(moved);
}

std::shared_ptr<const LeftOutNames> load_left_out_names() {
  KeptRecord& cache = kept();
  std::lock_guard lock(cache.mutex);
  const std::filesystem::path path = left_out_json_path();
  // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open from waiting on
  // a pipe without a writer; the check below then turns away what is not a regular file.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    cache.identity.reset();
    cache.record.reset();
    return no_record();
  }
  // Taken from the open descriptor, so identity and bytes belong to one file even if the path is
  // replaced meanwhile.
  const FileIdentity identity = identity_of(path, st);
  if (cache.identity == identity && cache.record) return cache.record;
  std::optional<LeftOutNames> record;
  if (auto text = read_bounded(fd.get(), static_cast<size_t>(st.st_size), kMaxReadBytes)) record = record_from_text(*text);
  cache.identity = identity;
  // A file too large or not readable as a record is cached as the empty one, so it is not parsed
  // again until its identity changes.
  cache.record = record ? std::make_shared<const LeftOutNames>(std::move(*record)) : no_record();
  return cache.record;
}

// Drops only the cached copy; the file stays, and the next load reads it again.
void forget_left_out_names() {
  KeptRecord& cache = kept();
  std::lock_guard lock(cache.mutex);
  cache.identity.reset();
  cache.record.reset();
}

std::vector<LeftOutName> left_out_of(const std::filesystem::path& dir) {
  const auto record = load_left_out_names();
  if (record->names.empty() || !names_folder(*record, dir)) return {};
  // A record without a mark is tied to the folder by path alone. With one, the folder must still
  // carry the same id, so another drive mounted at that path gets no names.
  if (!record->drive.mark.empty()) {
    const auto mark = read_backup_folder_mark(dir);
    if (!mark || mark->id != record->drive.mark) return {};
  }
  return record->names;
}

LeftOutLookup::LeftOutLookup(const LeftOutNames& record, const LeftOutTie& here) {
  // Two empty marks would compare equal, so a folder without a mark is not taken for the same
  // drive.
  const bool same_drive = !here.mark.empty() && record.drive == here;
  for (const LeftOutName& name : record.names) {
    // Twins count whatever the drive. A too_large entry counts only with drive_said set and on the
    // same drive, and other entries are not looked up. If a rel repeats, emplace keeps the first.
    if (name.why == LeftOutWhy::twin || (name.why == LeftOutWhy::too_large && name.drive_said && same_drive))
      by_rel_.emplace(name.rel, name);
  }
}

bool LeftOutLookup::was_twin(const std::string& rel) const {
  const auto found = by_rel_.find(rel);
  return found != by_rel_.end() && found->second.why == LeftOutWhy::twin;
}

// The size must match exactly: a file recorded at 5000 bytes and now 4000 gives false.
bool LeftOutLookup::refused_at(const std::string& rel, uint64_t size) const {
  const auto found = by_rel_.find(rel);
  return found != by_rel_.end() && found->second.why == LeftOutWhy::too_large && found->second.size == size;
}

LeftOutLookup left_out_lookup(const std::filesystem::path& dir, const DriveLimits& limits) {
  const auto record = load_left_out_names();
  // A record of another folder gives an empty lookup, which answers false to both questions.
  if (!names_folder(*record, dir)) return {};
  return LeftOutLookup(*record, left_out_tie(dir, limits));
}

}  // namespace qv

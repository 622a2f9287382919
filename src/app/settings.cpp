/*
 * Turns the settings record into JSON and back, and reads and replaces the file that holds it.
 * Reading goes through read_stored_settings, which hands out defaults when nothing usable is there
 * but remembers whether a damaged file was the cause. Both writers take settings_lock and end in
 * write_settings_locked, which sets such a file aside before replacing it. The readers address
 * fields by position, so the name lists and the index numbers below them have to change together.
 */
#include "app/settings.h"

#include <mutex>
#include <system_error>

#include "app/flags.h"
#include "app/record_fields.h"
#include "common/json_record.h"
#include "common/platform_roots.h"

namespace qv {

using ojson = nlohmann::ordered_json;

namespace {

// A static inside the function is made on first use, thread-safely, so the lock is ready even for
// a call during start-up.
std::mutex& settings_lock() {
  static std::mutex lock;
  return lock;
}

bool read_dest(const ojson& value, Dest& out) {
  const auto f = RecordFields::open(value, {"root", "kind", "label", "folder"});
  return f && read_field((*f)[0], out.root) && read_field((*f)[1], out.kind) && read_field((*f)[2], out.label) &&
         read_field((*f)[3], out.folder);
}

bool read_phone_run(const ojson& value, PhoneRun& out) {
  const auto f = RecordFields::open(
      value, {"name", "files", "bytes", "kept", "media", "oldest", "newest", "also_in_backup", "folder",
              "on_phone_files", "on_phone_bytes", "storage_total", "storage_free", "problem", "errors"});
  return f && read_field((*f)[0], out.name) && read_field((*f)[1], out.files) && read_field((*f)[2], out.bytes) &&
         read_field((*f)[3], out.kept) && read_field((*f)[4], out.media) && read_field((*f)[5], out.oldest) &&
         read_field((*f)[6], out.newest) && read_field((*f)[7], out.also_in_backup) &&
         read_field((*f)[8], out.folder) && read_field((*f)[9], out.on_phone_files) &&
         read_field((*f)[10], out.on_phone_bytes) && read_field((*f)[11], out.storage_total) &&
         read_field((*f)[12], out.storage_free) && read_field((*f)[13], out.problem) &&
         read_field((*f)[14], out.errors);
}

bool read_phone_setting(const ojson& value, PhoneSetting& out) {
  const auto f =
      RecordFields::open(value, {"key", "name", "kind", "folder", "on", "last_ok", "last_try", "last"});
  if (!f) return false;
  // `last` is always a record, never null.
  const ojson* last = (*f)[7];
  // An absent `last` leaves the default run in place; one that is there must read in full or the
  // phone fails.
  return read_field((*f)[0], out.key) && read_field((*f)[1], out.name) && read_field((*f)[2], out.kind) &&
         read_field((*f)[3], out.folder) && read_field((*f)[4], out.on) && read_field((*f)[5], out.last_ok) &&
         read_field((*f)[6], out.last_try) && (!last || read_phone_run(*last, out.last));
}

bool read_settings(const ojson& value, Settings& out) {
  const auto f = RecordFields::open(
      value, {"mode", "picked", "extra", "dest", "eject_after", "watch_drive", "freq", "every_hours", "days",
              "month_mode", "month_day", "month_nth", "month_wday", "dates", "at_min", "setup_done",
              "terms_accepted", "phones", "cloud_fetch", "plan_since"});
  if (!f) return false;
  // Three cases: an absent key leaves out.dest alone, null clears it, and anything else must read
  // as a whole Dest or the record is refused.
  if (const ojson* dest = (*f)[3]) {
    if (dest->is_null()) {
      out.dest.reset();
    } else {
      Dest d;
      if (!read_dest(*dest, d)) return false;
      out.dest = std::move(d);
    }
  }
  // Index 3 is left out because dest was handled above.
  return read_field((*f)[0], out.mode) && read_field((*f)[1], out.picked) && read_field((*f)[2], out.extra) &&
         read_field((*f)[4], out.eject_after) && read_field((*f)[5], out.watch_drive) &&
         read_field((*f)[6], out.freq) && read_field((*f)[7], out.every_hours) && read_field((*f)[8], out.days) &&
         read_field((*f)[9], out.month_mode) && read_field((*f)[10], out.month_day) &&
         read_field((*f)[11], out.month_nth) && read_field((*f)[12], out.month_wday) &&
         read_field((*f)[13], out.dates) && read_field((*f)[14], out.at_min) &&
         read_field((*f)[15], out.setup_done) && read_field((*f)[16], out.terms_accepted) &&
         read_list((*f)[17], out.phones, read_phone_setting) && read_field((*f)[18], out.cloud_fetch) &&
         read_field((*f)[19], out.plan_since);
}

ojson dest_json(const Dest& dest) {
  return ojson{{"root", dest.root}, {"kind", dest.kind}, {"label", dest.label}, {"folder", dest.folder}};
}

ojson phone_setting_json(const PhoneSetting& phone) {
  return ojson{{"key", phone.key},         {"name", phone.name},       {"kind", phone.kind},
               {"folder", phone.folder},   {"on", phone.on},           {"last_ok", phone.last_ok},
               {"last_try", phone.last_try}, {"last", phone_run_json(phone.last)}};
}

// What is in the settings file now: nothing, a usable record, or something that cannot be read.
struct StoredSettings {
  // Holds the defaults unless the file was read in full.
  Settings settings;
  bool unusable = false;  // the file exists but does not read as settings
};

StoredSettings read_stored_settings() {
  StoredSettings stored;
  const FileText file = read_file_text(settings_path());
  if (file.missing) return stored;
  // The file is there but could not be read; its contents may still be good, so it is marked for
  // keeping aside.
  if (!file.ok) {
    stored.unusable = true;
    return stored;
  }
  if (file.text.empty()) return stored;  // nothing in it to keep
  // Text that does not parse and a record with a wrong field both fall through to the unusable
  // mark at the end, with the defaults untouched.
  const auto json = parse_record_text(file.text);
  if (json) {
    if (auto read = settings_from_json(*json)) {
      stored.settings = std::move(*read);
      return stored;
    }
  }
  stored.unusable = true;
  return stored;
}

// Call with the settings lock held.
std::optional<std::string> write_settings_locked(const Settings& settings, bool stored_unusable) {
  // Comes before the steps that can return an error, so the report is dropped even when the write
  // does not go through.
  forget_report();
  if (stored_unusable) {
    // A non-empty text is an error: the function stops here, so an unreadable file is not
    // overwritten when it could not be kept.
    if (std::string kept = keep_aside_before_replacing(settings_path()); !kept.empty()) return kept;
  }
  const std::string error = write_file_atomic(settings_path(), settings_file_text(settings));
  if (error.empty()) return std::nullopt;
  return error;
}

}  // namespace

std::filesystem::path data_dir() {
  const auto dir = app_data_folder();
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

std::filesystem::path settings_path() { return data_dir() / "settings.json"; }

Settings default_settings() { return Settings{}; }

// Takes no lock and drops the unusable flag, so the caller cannot tell defaults from a damaged
// file. A change based on this copy could undo another writer's; update_settings avoids that.
Settings load_settings() { return read_stored_settings().settings; }

std::optional<std::string> write_settings(const Settings& settings) {
  std::lock_guard hold(settings_lock());
  // The old file is read only to learn whether it must be kept aside; its values do not reach the
  // new record.
  return write_settings_locked(settings, read_stored_settings().unusable);
}

std::optional<std::string> update_settings(const std::function<void(Settings&)>& change) {
  std::lock_guard hold(settings_lock());
  StoredSettings stored = read_stored_settings();
  // Runs with the lock held and starts from the defaults if the file was unusable. If it throws,
  // the guard releases the lock and nothing is written.
  change(stored.settings);
  return write_settings_locked(stored.settings, stored.unusable);
}

std::optional<Settings> settings_from_json(const ojson& value) {
  Settings settings;
  // Reading fills a local record, so a failure half way gives nothing rather than a mix of read
  // and default values.
  if (!read_settings(value, settings)) return std::nullopt;
  return settings;
}

std::optional<PhoneRun> phone_run_from_json(const ojson& value) {
  PhoneRun run;
  if (!read_phone_run(value, run)) return std::nullopt;
  return run;
}

ojson phone_run_json(const PhoneRun& run) {
  return ojson{{"name", run.name},
               {"files", run.files},
               {"bytes", run.bytes},
               {"kept", run.kept},
               {"media", run.media},
               {"oldest", run.oldest},
               {"newest", run.newest},
               {"also_in_backup", run.also_in_backup},
               {"folder", run.folder},
               {"on_phone_files", run.on_phone_files},
               {"on_phone_bytes", run.on_phone_bytes},
               {"storage_total", run.storage_total},
               {"storage_free", run.storage_free},
               {"problem", run.problem},
               {"errors", run.errors}};
}

ojson settings_json(const Settings& s) {
  ojson phones = ojson::array();
  for (const auto& phone : s.phones) phones.push_back(phone_setting_json(phone));
  // A missing destination is written as null, which read_settings turns back into an empty dest.
  return ojson{{"mode", s.mode},
               {"picked", s.picked},
               {"extra", s.extra},
               {"dest", s.dest ? dest_json(*s.dest) : ojson(nullptr)},
               {"eject_after", s.eject_after},
               {"watch_drive", s.watch_drive},
               {"freq", s.freq},
               {"every_hours", s.every_hours},
               {"days", s.days},
               {"month_mode", s.month_mode},
               {"month_day", s.month_day},
               {"month_nth", s.month_nth},
               {"month_wday", s.month_wday},
               {"dates", s.dates},
               {"at_min", s.at_min},
               {"setup_done", s.setup_done},
               {"terms_accepted", s.terms_accepted},
               {"phones", std::move(phones)},
               {"cloud_fetch", s.cloud_fetch},
               {"plan_since", s.plan_since}};
}

std::string settings_file_text(const Settings& settings) {
  // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
  // would throw. The false leaves non-ASCII letters unescaped.
  return settings_json(settings).dump(2, ' ', false, ojson::error_handler_t::replace);
}

}  // namespace qv

#pragma once
// The main program's one record of the camera helper qv-phone: whether it runs, why its last start
// failed, the phones it reports with their catalogues, and the slot through which the one waiting
// phone copy receives the helper's download events. Every read and write goes through
// lock_helper_link().
//
//   ensure_helper_running();                       // starts the helper when needed (helper_start.h)
//   if (auto device = helper_device(id)) ...      // a copy of one phone, catalogue included
//   { auto link = lock_helper_link(); for (auto& [id, device] : link->devices) ...; }
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "phone/helper/helper_events.h"
#include "phone/helper/helper_input.h"

namespace qv {

// One file of a phone's catalogue.
struct CatalogEntry {
  std::string path;   // folder names and the file name joined by "/", as the helper gives them
  uint64_t size = 0;  // bytes; 0 when unknown
  int64_t mtime = 0;  // Unix seconds; 0 when unknown
  // The entry's position in the helper's own list, which a "get" line names. Elements of the
  // list that do not parse are left out, so this can be larger than the position in `catalog`.
  uint64_t index = 0;
  bool operator==(const CatalogEntry&) const = default;
};

// A catalogue that comes in pieces ("catalog_part" lines, then the "catalog"), gathered until it is whole.
struct CatalogPieces {
  std::vector<CatalogEntry> entries;
  uint64_t listed = 0;      // elements of the helper's list received, read or not
  uint64_t path_bytes = 0;  // of the entries' paths
  // Longer than any phone's list: nothing of it is held, and its further pieces are passed over.
  bool too_long = false;
};

// The longest catalogue taken in. No phone holds this many files (the largest hold about a
// million), nor paths this long in all; a longer list, however many pieces it comes in, is given
// up as unknown, so what the link holds stays bounded.
struct CatalogBounds {
  uint64_t elements = 4'000'000;     // of the helper's list, read or not
  uint64_t path_bytes = 256u << 20;  // of the entries' paths together
};

// Why the phone's catalogue is not known.
enum class CatalogLoss {
  none,
  unreadable,  // a line of the helper could not be read, or the pieces of its list did not fit together
  too_long,    // its list was longer than any phone's (CatalogBounds)
};

// One phone as the helper reports it.
struct HelperDevice {
  std::string id;  // the helper's id of the phone, also its key in `devices`
  std::string product;
  std::string name;
  std::string serial;
  std::string kind;  // "iphone" or "android" as the helper sends it
  std::optional<std::vector<CatalogEntry>> catalog;  // the last catalogue; none before the first
  // Which catalogue of the link `catalog` is, and the one before it for this phone (0: none). The
  // helper reads a "get" against its newest catalogue, so a copy that asked by one catalogue can
  // tell whether the answer may come from another.
  uint64_t catalog_stamp = 0;
  uint64_t previous_catalog_stamp = 0;
  uint64_t catalog_listed = 0;  // elements of the helper's own list, read or not
  // Whether the helper's catalogue is known. When it is not, `catalog` is the last one known, and
  // no "get" can be trusted to name a file of it, until a whole catalogue comes again.
  CatalogLoss catalog_loss = CatalogLoss::none;
  // The phone restricted access when its catalogue came: the list of a phone that waits for the
  // user's OK, not its list of files.
  bool catalog_locked = false;
  std::optional<CatalogPieces> pieces;  // of a catalogue still coming
  uint16_t vid = 0;  // USB vendor id; 0 = unknown
  bool looking = true;
  bool locked = false;
};

// True when the phone's last catalogue is its list of files: known, not empty, and not the empty
// list of a phone that waits for the user's OK.
bool lists_its_files(const HelperDevice& device);

// The longest event line read. A longer one, like one that is not a JSON object, cannot be read:
// it is never passed over in silence (apply_unreadable_helper_line). The helper sends its
// catalogues in pieces far below this.
inline constexpr size_t kMaxHelperLineBytes = 64u << 20;

struct HelperLink {
  // The sending end of the queue of the one phone copy that waits for a file.
  std::optional<HelperEventSender> download_slot;
  // Why the last start failed; empty after a successful start.
  std::string start_problem;
  std::optional<std::chrono::steady_clock::time_point> last_start;
  std::map<std::string, HelperDevice> devices;
  // Present exactly while the helper runs and takes command lines.
  std::optional<HelperInput> helper_stdin;
  // True from the moment the helper's input is closed until its reader has reaped it: the link
  // still counts it as running then, so a second helper never starts beside it.
  bool ending = false;
  // Counts the helpers started; a reader changes the record only while its helper is the current one.
  uint64_t generation = 0;
  // "get" lines of the current helper whose wait ended before their "got" came. While any exist,
  // a late "got" may still arrive, so a success that names no saved file cannot be trusted.
  uint64_t unanswered_gets = 0;
  // Catalogues received, counting up across phones and helpers: the stamp of each catalogue.
  uint64_t catalogs_received = 0;
  // How long a helper whose input is closed may take to end before it is killed.
  std::chrono::milliseconds end_grace = std::chrono::seconds(5);
  // The longest event line a reader started from now on takes in; tests lower it.
  size_t max_line_bytes = kMaxHelperLineBytes;
  // The longest catalogue taken in; tests lower it.
  CatalogBounds catalog_bounds;

  bool running() const { return helper_stdin.has_value() || ending; }
};

// Exclusive access to the one HelperLink of the process (the helper lock).
class HelperLinkGuard {
 public:
  HelperLinkGuard(std::mutex& mutex, HelperLink& link) : lock_(mutex), link_(&link) {}
  HelperLink& operator*() const { return *link_; }
  HelperLink* operator->() const { return link_; }

 private:
  std::unique_lock<std::mutex> lock_;
  HelperLink* link_;
};
HelperLinkGuard lock_helper_link();

// A copy of the phone with exactly this helper id, or none.
std::optional<HelperDevice> helper_device(const std::string& id);
// True when the helper reports the phone and its last catalogue holds at least one entry.
bool phone_ready(const std::string& id);

// The text of the key when the value is an object whose key holds a JSON string; else empty.
std::string json_string_field(const nlohmann::json& value, std::string_view key);
// One element of a catalogue's "files" at the given position: [path text, size, mtime, ...].
std::optional<CatalogEntry> parse_catalog_entry(const nlohmann::json& value, uint64_t position);

HelperDevice* find_helper_device(std::map<std::string, HelperDevice>& devices, const std::string& id);
void clear_helper_devices(HelperLink& link);
std::vector<CatalogEntry> clone_catalog(const std::vector<CatalogEntry>& catalog);

// Applies one parsed event line to the record (the reader calls this under the helper lock).
void apply_helper_event(HelperLink& link, const nlohmann::json& event);

// What a line the program could not read does (under the helper lock): any catalogue may have
// changed, so every phone's becomes unknown, and a copy waiting for a file hears of it at once.
void apply_unreadable_helper_line(HelperLink& link);
// The event a waiting copy receives then, and the error of its file.
inline constexpr const char* kUnreadableLineEvent = "unreadable_line";
inline constexpr const char* kHelperLineUnreadableText =
    "the phone helper sent a line that could not be read, so the phone's list of files is not known; it is copied "
    "next time";
// The error of a file whose phone then listed more files than any phone holds.
inline constexpr const char* kCatalogTooLongText =
    "the phone listed more files than any phone holds, so its list of files is not known; it is copied next time";

}  // namespace qv

#include "phone/helper/helper_link.h"

#include <limits>

namespace qv {
namespace {

using json = nlohmann::json;

// Never destroyed: reader threads may still use the record while the process ends.
std::mutex& link_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
HelperLink& the_link() {
  static auto* link = new HelperLink;
  return *link;
}

// The value when it is a JSON integer of at least 0.
std::optional<uint64_t> non_negative_integer(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

// The value when it is a JSON integer that fits a signed 64-bit number.
std::optional<int64_t> signed_integer(const json& value) {
  if (value.is_number_unsigned()) {
    const auto big = value.get<uint64_t>();
    if (big > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(big);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

const json* member(const json& event, const char* key) {
  if (!event.is_object()) return nullptr;
  const auto found = event.find(key);
  return found == event.end() ? nullptr : &*found;
}

void apply_device(HelperLink& link, const std::string& id, const json& event) {
  auto [found, added] = link.devices.try_emplace(id);
  HelperDevice& device = found->second;
  if (added) device.id = id;
  uint16_t vid = 0;
  if (const json* value = member(event, "vid")) {
    if (auto number = non_negative_integer(*value)) vid = static_cast<uint16_t>(*number & 0xFFFF);
  }
  const std::string name = json_string_field(event, "name");
  // "LOC:" names are the system's placeholders for a device it has not identified yet.
  if (vid != 0 && name.rfind("LOC:", 0) != 0) {
    device.vid = vid;
    device.name = name;
    device.serial = json_string_field(event, "serial");
  }
  if (vid != 0 || device.kind.empty()) device.kind = json_string_field(event, "kind");
  if (std::string product = json_string_field(event, "product"); !product.empty()) device.product = std::move(product);
}

// Where a piece of a catalogue begins in the whole list ("at", 0 when left out); none when unreadable.
std::optional<uint64_t> piece_start(const json& event) {
  const json* at = member(event, "at");
  return at ? non_negative_integer(*at) : uint64_t{0};
}

// Adds the elements of the event's "files" to the pieces; false when the list grows past the bounds.
bool take_piece(CatalogPieces& pieces, const json& event, const CatalogBounds& bounds) {
  const json* files = member(event, "files");
  if (!files || !files->is_array()) return true;
  if (pieces.listed + files->size() > bounds.elements) return false;
  pieces.entries.reserve(pieces.entries.size() + files->size());
  for (const json& element : *files) {
    if (auto entry = parse_catalog_entry(element, pieces.listed)) {
      pieces.path_bytes += entry->path.size();
      if (pieces.path_bytes > bounds.path_bytes) return false;
      pieces.entries.push_back(std::move(*entry));
    }
    ++pieces.listed;
  }
  return true;
}

// The helper's list changed and the program does not have it: a new catalogue that is unknown.
void lose_catalog(HelperLink& link, HelperDevice& device, CatalogLoss why) {
  device.previous_catalog_stamp = device.catalog_stamp;
  device.catalog_stamp = ++link.catalogs_received;
  device.catalog_loss = why;
  device.pieces.reset();
}

// Takes the piece of a catalogue the event carries, and gives the pieces gathered so far, or none
// when the list is not known. Pieces start again at 0; a later one must begin where the ones
// before end. A list that grows too long is let go at once, and the rest of it passed over.
CatalogPieces* take_catalog_piece(HelperLink& link, HelperDevice& device, const json& event) {
  const auto at = piece_start(event);
  if (at == 0u) device.pieces.emplace();
  if (device.pieces && device.pieces->too_long) return nullptr;
  if (!at || !device.pieces || device.pieces->listed != *at) {
    lose_catalog(link, device, CatalogLoss::unreadable);
    return nullptr;
  }
  if (take_piece(*device.pieces, event, link.catalog_bounds)) return &*device.pieces;
  lose_catalog(link, device, CatalogLoss::too_long);
  device.pieces.emplace().too_long = true;
  return nullptr;
}

void apply_catalog(HelperLink& link, HelperDevice& device, const json& event) {
  device.looking = false;
  CatalogPieces* whole = take_catalog_piece(link, device, event);
  if (whole) {
    device.previous_catalog_stamp = device.catalog_stamp;
    device.catalog_stamp = ++link.catalogs_received;
    device.catalog_listed = whole->listed;
    device.catalog_loss = CatalogLoss::none;
    device.catalog_locked = device.locked;
    device.catalog = std::move(whole->entries);
  }
  device.pieces.reset();
}

}  // namespace

HelperLinkGuard lock_helper_link() { return HelperLinkGuard(link_mutex(), the_link()); }

std::optional<HelperDevice> helper_device(const std::string& id) {
  auto link = lock_helper_link();
  if (HelperDevice* device = find_helper_device(link->devices, id)) return *device;
  return std::nullopt;
}

bool lists_its_files(const HelperDevice& device) {
  return device.catalog && !device.catalog->empty() && device.catalog_loss == CatalogLoss::none &&
         !device.catalog_locked;
}

bool phone_ready(const std::string& id) {
  auto link = lock_helper_link();
  const HelperDevice* device = find_helper_device(link->devices, id);
  return device && device->catalog && !device->catalog->empty();
}

std::string json_string_field(const json& value, std::string_view key) {
  if (!value.is_object()) return {};
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

std::optional<CatalogEntry> parse_catalog_entry(const json& value, uint64_t position) {
  if (!value.is_array() || value.size() < 3 || !value[0].is_string()) return std::nullopt;
  CatalogEntry entry;
  entry.path = value[0].get<std::string>();
  entry.size = non_negative_integer(value[1]).value_or(0);
  entry.mtime = signed_integer(value[2]).value_or(0);
  entry.index = position;
  return entry;
}

HelperDevice* find_helper_device(std::map<std::string, HelperDevice>& devices, const std::string& id) {
  const auto found = devices.find(id);
  return found == devices.end() ? nullptr : &found->second;
}

void clear_helper_devices(HelperLink& link) { link.devices.clear(); }

std::vector<CatalogEntry> clone_catalog(const std::vector<CatalogEntry>& catalog) { return catalog; }

void apply_helper_event(HelperLink& link, const json& event) {
  const std::string ev = json_string_field(event, "ev");
  const std::string id = json_string_field(event, "id");
  if (ev == "got" || ev == "bytes") {
    if (link.download_slot) link.download_slot->send(event);
    return;
  }
  if (ev == "device") {
    apply_device(link, id, event);
    return;
  }
  if (ev == "removed") {
    link.devices.erase(id);
    return;
  }
  HelperDevice* device = find_helper_device(link.devices, id);
  if (!device) return;
  if (ev == "locked") {
    const json* on = member(event, "on");
    device->locked = on && on->is_boolean() && on->get<bool>();
  } else if (ev == "looking") {
    device->looking = true;
  } else if (ev == "catalog_part") {
    take_catalog_piece(link, *device, event);
  } else if (ev == "catalog") {
    apply_catalog(link, *device, event);
  }
}

void apply_unreadable_helper_line(HelperLink& link) {
  for (auto& [id, device] : link.devices) lose_catalog(link, device, CatalogLoss::unreadable);
  if (link.download_slot) link.download_slot->send(json{{"ev", kUnreadableLineEvent}});
}

}  // namespace qv

/*
 * Gathers the sub-folders of one unit by exact name, merges those the drive takes for one folder,
 * and hands them to the walk in name order. Names map to indexes into units_, which stay valid as
 * it grows, unlike references to its elements.
 */
#include "engine/scan/scan_unit.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qv {

Unit& ChildUnits::operator[](std::string_view name) {
  auto [found, added] = at_.try_emplace(std::string(name), units_.size());
  if (added) units_.emplace_back();
  return units_[found->second];
}

Unit* ChildUnits::find(std::string_view name) {
  auto found = at_.find(std::string(name));
  return found == at_.end() ? nullptr : &units_[found->second];
}

void ChildUnits::join(size_t a, size_t b) {
  // Follows earlier joins first: after join(1, 2), join(0, 2) moves unit 1 into 0, so 2 leads to 1
  // and then to 0.
  a = joined(a);
  b = joined(b);
  if (a == b) return;
  const size_t into = std::min(a, b), from = std::max(a, b);
  Unit& target = units_[into];
  Unit& source = units_[from];
  for (auto& side : source.sources) target.sources.push_back(std::move(side));
  for (auto& side : source.backups) target.backups.push_back(std::move(side));
  target.unread = target.unread || source.unread;
  // Left empty, so move_to passes over it; the other indexes do not shift.
  source = Unit{};
  joined_into_.resize(units_.size(), SIZE_MAX);
  joined_into_[from] = into;
}

void ChildUnits::move_to(std::vector<Unit>& children) {
  std::vector<std::pair<std::string_view, size_t>> by_name;
  for (const auto& [name, unit] : at_)
    if (!units_[unit].sources.empty() || !units_[unit].backups.empty()) by_name.emplace_back(name, unit);
  // The stack takes the last first.
  std::sort(by_name.begin(), by_name.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [name, unit] : by_name) children.push_back(std::move(units_[unit]));
}

// The loop ends because each link leads to a lower index.
size_t ChildUnits::joined(size_t unit) const {
  while (unit < joined_into_.size() && joined_into_[unit] != SIZE_MAX) unit = joined_into_[unit];
  return unit;
}

}  // namespace qv

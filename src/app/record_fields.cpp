#include "app/record_fields.h"

#include "common/json_record.h"
#include "common/text.h"

namespace qv {

std::optional<RecordFields> RecordFields::open(const nlohmann::ordered_json& value,
                                               std::initializer_list<std::string_view> names) {
  RecordFields fields;
  fields.values_.assign(names.size(), nullptr);
  if (value.is_object()) {
    size_t i = 0;
    for (const auto name : names) {
      const auto found = value.find(std::string(name));
      if (found != value.end()) fields.values_[i] = &*found;
      ++i;
    }
    return fields;
  }
  if (value.is_array()) {
    if (value.size() > names.size()) return std::nullopt;
    for (size_t i = 0; i < value.size(); ++i) fields.values_[i] = &value[i];
    return fields;
  }
  return std::nullopt;
}

bool RecordFields::all_present() const {
  for (const auto* value : values_)
    if (!value) return false;
  return true;
}

bool read_field(const nlohmann::ordered_json* value, std::string& out) {
  if (!value) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

bool read_field(const nlohmann::ordered_json* value, bool& out) {
  if (!value) return true;
  if (!value->is_boolean()) return false;
  out = value->get<bool>();
  return true;
}

bool read_field(const nlohmann::ordered_json* value, double& out) {
  if (!value) return true;
  if (!value->is_number()) return false;
  out = value->get<double>();
  return true;
}

std::optional<nlohmann::ordered_json> parse_record_text(std::string_view text) {
  // The JSON reader would skip a byte-order mark; our record files never carry one.
  if (text.starts_with("\xEF\xBB\xBF") || !is_valid_utf8(text)) return std::nullopt;
  auto parsed = parse_json_strict(text);
  if (auto* value = std::get_if<nlohmann::ordered_json>(&parsed)) return std::move(*value);
  return std::nullopt;
}

}  // namespace qv

#include "shell/message_text.h"

#include <glib.h>

#include <string_view>
#include <variant>

#include "common/json_record.h"

namespace qv {
namespace {

// From the message as a JSON string to its text.
std::optional<std::string> text_of_json_string(std::string_view json_string) {
  auto read = parse_json_strict(with_lone_surrogates_replaced(json_string));
  const auto* value = std::get_if<ojson>(&read);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return with_lone_surrogates_replaced(text);
}

}  // namespace

std::optional<std::string> message_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  char* json_string = jsc_value_to_json(value, 0);
  if (json_string == nullptr) return std::nullopt;
  std::optional<std::string> text = text_of_json_string(json_string);
  g_free(json_string);
  return text;
}

}  // namespace qv

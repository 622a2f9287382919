/*
 * Holds a call's typed arguments for the command bodies and builds the outcomes they return.
 * Values are added in the order they were read, and the typed getters all go through one lookup.
 */
#include "commands/command.h"

#include <stdexcept>

namespace qv {

void Arguments::add(std::string_view name, Value value) { values_.emplace_back(std::string(name), std::move(value)); }

// The kind must match exactly: text() on a parameter declared optional_text throws, even when it
// holds a string. The reference points into values_, so it must not outlive the Arguments or be
// kept across a later add.
template <typename T>
const T& Arguments::get(std::string_view name) const {
  for (const auto& [key, value] : values_) {
    if (key != name) continue;
    if (const T* typed = std::get_if<T>(&value)) return *typed;
    throw std::logic_error("argument `" + key + "` is declared with another kind");
  }
  throw std::logic_error("argument `" + std::string(name) + "` is not declared by the command");
}

const std::string& Arguments::text(std::string_view name) const { return get<std::string>(name); }
bool Arguments::flag(std::string_view name) const { return get<bool>(name); }
uint32_t Arguments::u32(std::string_view name) const { return get<uint32_t>(name); }
const std::optional<std::string>& Arguments::optional_text(std::string_view name) const {
  return get<std::optional<std::string>>(name);
}
const Settings& Arguments::settings(std::string_view name) const { return get<Settings>(name); }

Outcome Outcome::answer(nlohmann::ordered_json value) { return Outcome{true, std::move(value)}; }
Outcome Outcome::refusal(std::string sentence) { return Outcome{false, nlohmann::ordered_json(std::move(sentence))}; }
// An empty but present text still counts as a refusal.
Outcome Outcome::from_error(const std::optional<std::string>& error) {
  return error ? refusal(*error) : answer();
}

}  // namespace qv

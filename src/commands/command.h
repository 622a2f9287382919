#pragma once
// What one entry of the command table is: its exact name, where it runs, its typed parameters
// and its body. The dispatcher reads every parameter before the body runs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/settings.h"

namespace qv {

// window: at once on the window's thread (short bodies only); task: the body runs on the pool.
enum class Runs { window, task };

enum class ParamKind { text, flag, u32, optional_text, settings };

struct Param {
  std::string_view name;
  ParamKind kind;
};

// The parameters of one call, read and type-checked. Asking for a name the entry does not declare,
// or with another kind, is a programming error and throws std::logic_error.
class Arguments {
 public:
  using Value = std::variant<std::string, bool, uint32_t, std::optional<std::string>, Settings>;

  void add(std::string_view name, Value value);

  const std::string& text(std::string_view name) const;
  bool flag(std::string_view name) const;
  uint32_t u32(std::string_view name) const;
  const std::optional<std::string>& optional_text(std::string_view name) const;
  const Settings& settings(std::string_view name) const;

 private:
  template <typename T>
  const T& get(std::string_view name) const;
  std::vector<std::pair<std::string, Value>> values_;
};

// A body's outcome: an answer (any JSON value; null for a command that only acts) or a refusal
// (one sentence for the user).
struct Outcome {
  bool ok = true;
  nlohmann::ordered_json value;  // the answer, or the refusal sentence as a JSON string

  static Outcome answer(nlohmann::ordered_json value = nullptr);
  static Outcome refusal(std::string sentence);
  // Nothing means success (answer null); a text is the refusal.
  static Outcome from_error(const std::optional<std::string>& error);
};

// The application state is handed to every body; bodies that do not need it ignore it.
using CommandBody = std::function<Outcome(const Arguments& args, AppState& state)>;

struct CommandEntry {
  std::string_view name;  // compared byte for byte
  Runs runs;
  std::vector<Param> params;
  CommandBody body;
};

}  // namespace qv

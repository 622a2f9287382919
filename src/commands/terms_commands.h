#pragma once
// The page's terms gate: what the terms say and which edition the user accepted.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

// {terms, accepted}
nlohmann::ordered_json terms_info();
// Sets the accepted version back to 0, nothing else; gives the write error text if any.
std::optional<std::string> decline_terms();

}  // namespace qv

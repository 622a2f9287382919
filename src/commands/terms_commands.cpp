/*
 * Joins the terms and the stored acceptance into one ordered JSON object, and withdraws acceptance
 * by writing 0 through update_settings.
 */
#include "commands/terms_commands.h"

#include "app/settings.h"
#include "app/terms.h"

namespace qv {

nlohmann::ordered_json terms_info() {
  return nlohmann::ordered_json{{"terms", terms_json(load_terms())}, {"accepted", load_settings().terms_accepted}};
}

std::optional<std::string> decline_terms() {
  return update_settings([](Settings& settings) { settings.terms_accepted = 0; });
}

}  // namespace qv

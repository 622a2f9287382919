#pragma once
// The page's commands on the drives: the list of drives and ejecting the backup drive.
#include <nlohmann/json.hpp>

#include "commands/command.h"

namespace qv {

// The drives as a JSON array; an unreadable volumes root gives an empty array.
nlohmann::ordered_json drives_answer();

// Ejects the destination's drive (true once it is gone); refused when no destination is picked.
Outcome eject_now();

}  // namespace qv

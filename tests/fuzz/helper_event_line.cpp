// Event lines between the camera helper and the main program: the helper writes each event as
// one line that reads back as the same event, and the main program takes any lines it is given.
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "helper/event_line.h"
#include "phone/helper/helper_link.h"
#include "phone/helper/helper_reader.h"

namespace {

using namespace qv;
using nlohmann::json;

bool all_finite(const json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& element : value)
      if (!all_finite(element)) return false;
  }
  return true;
}

void check_written_line(std::string_view input) {
  const json event = json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (event.is_discarded() || !all_finite(event)) return;
  const auto line = event_line(event);
  QV_FUZZ_CHECK(line.has_value() == event.is_object(), "every object is written, nothing else is");
  if (!line) return;
  QV_FUZZ_CHECK(line->back() == '\n' && line->find('\n') == line->size() - 1, "one event is one line");
  QV_FUZZ_CHECK(json::parse(*line) == event, "the line reads back as the same event");
}

// Each line of the input in turn, as the reader hands them over: a catalogue may come in pieces.
void check_taken_lines(std::string_view input) {
  const std::uint64_t generation = lock_helper_link()->generation;
  for (std::string_view rest = input;;) {
    const std::size_t end = rest.find('\n');
    handle_helper_line(rest.substr(0, end), generation);
    auto link = lock_helper_link();
    for (const auto& [id, device] : link->devices) {
      QV_FUZZ_CHECK(id == device.id, "a phone is kept under its own id");
      QV_FUZZ_CHECK(device.previous_catalog_stamp <= device.catalog_stamp, "catalogues follow one another");
      if (!device.catalog) continue;
      for (std::size_t i = 1; i < device.catalog->size(); ++i)
        QV_FUZZ_CHECK((*device.catalog)[i - 1].index < (*device.catalog)[i].index, "catalogue entries keep their order");
      if (!device.catalog->empty() && device.catalog_loss == CatalogLoss::none)
        QV_FUZZ_CHECK(device.catalog->back().index < device.catalog_listed, "an entry lies inside the helper's list");
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // Each input starts from a link that knows no phone.
  lock_helper_link()->devices.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  check_written_line(input);
  check_taken_lines(input);
  return 0;
}

/*
 * Follows a paused program through numbered files in one folder: paused-N holds the name of the
 * step it stopped before, and go-N answers that stop. run_to waits for each stop in turn and
 * answers all but the wanted one.
 */
#include "fakes/updates/step_pauses.h"

#include "common/path_components.h"
#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"

namespace qv::test {

StepPauses::StepPauses(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

bool StepPauses::run_to(const std::string& step) {
  for (;;) {
    const std::string n = std::to_string(passed_ + 1);
    if (!eventually([&] { return entry_exists(folder_ / ("paused-" + n)); })) return false;
    // The matching stop stays uncounted and unanswered, so the next run_to reads it again first.
    if (read_test_file(folder_ / ("paused-" + n)) == step) return true;
    write_test_file(folder_ / ("go-" + n), "");
    ++passed_;
  }
}

void StepPauses::let_go() { write_test_file(folder_ / "go", ""); }

std::vector<std::string> StepPauses::steps() const {
  std::vector<std::string> steps;
  // Numbers run from 1 without gaps, so the first missing file ends the list.
  for (int n = 1; entry_exists(folder_ / ("paused-" + std::to_string(n))); ++n)
    steps.push_back(read_test_file(folder_ / ("paused-" + std::to_string(n))));
  return steps;
}

}  // namespace qv::test

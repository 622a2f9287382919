#pragma once
// The test's side of an install or an undo that stops before each of its steps
// (QV_TEST_INSTALL_PAUSES): a folder of the test's own, where the program says where it stopped
// and the test lets it go on.
//
//   qv::test::StepPauses pauses(folder / "pauses");
//   ... start the install or the program with pauses.folder() ...
//   ASSERT_TRUE(pauses.run_to("move qv-phone"));  // it waits before moving qv-phone
//   pauses.let_go();                               // that step and every later one
//
// Let go before the program starts, it runs through, and steps() then lists every step it has.
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

class StepPauses {
 public:
  explicit StepPauses(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }
  // Lets every stop go until the one before `step`, and leaves the program waiting there. False
  // when no such stop came.
  bool run_to(const std::string& step);
  // Lets the program go on from where it waits, with no more stops.
  void let_go();
  // The steps the program came to so far, in their order.
  std::vector<std::string> steps() const;

 private:
  std::filesystem::path folder_;
  int passed_ = 0;  // the stops let go, one after another
};

}  // namespace qv::test

// The list of an update's names in a staging folder: whatever it holds, a list that reads names
// only plain names of the program's folder, each once, and writes back to the same text.
#include <set>
#include <string>

#include "fuzz_check.h"
#include "updates/update_names_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qv::fuzz::as_text(data, size);
  const auto names = qv::read_names_list_text(text);
  if (!names) return 0;
  QV_FUZZ_CHECK(!names->empty(), "a list names something");
  std::set<std::string> seen;
  for (const auto& [name, identity] : *names) {
    QV_FUZZ_CHECK(!name.empty() && name != "." && name != "..", "a name is one of its own");
    QV_FUZZ_CHECK(name.find('/') == std::string::npos && name.find('\0') == std::string::npos,
                  "a name is one component: nothing lands outside the program's folder");
    QV_FUZZ_CHECK(seen.insert(name).second, "no name comes twice");
  }
  QV_FUZZ_CHECK(qv::names_list_text(*names) == text, "only the text the program writes reads");
  return 0;
}

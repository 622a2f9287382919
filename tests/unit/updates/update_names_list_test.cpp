#include "updates/update_names_list.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::string_literals;

TEST(UpdateNamesList, AWholeListReadsAsItWasWritten) {
  const std::vector<std::string> names{"Resources", "qv-phone", "with\nnew line", "quorvale-backup"};
  EXPECT_EQ(read_names_list_text(names_list_text(names)), names);
}

// A list cut short at any byte, or one the program never wrote, is not a list.
TEST(UpdateNamesList, OnlyAWholeListReads) {
  const std::string whole = names_list_text({"Resources", "qv-phone", "quorvale-backup"});
  for (size_t cut_at = 0; cut_at < whole.size(); ++cut_at)
    EXPECT_EQ(read_names_list_text(whole.substr(0, cut_at)), std::nullopt) << cut_at;
  for (const std::string& text : {"/end\0"s, whole + "x", whole + whole, "a\0a\0/end\0"s, "\0/end\0"s, ".\0/end\0"s,
                                  "..\0/end\0"s, "a/b\0/end\0"s, "a\0\0\0/end\0"s,
                                  std::string(kMaxNamesListBytes, 'a').substr(0, kMaxNamesListBytes - 5) + "\0/end\0"s})
    EXPECT_EQ(read_names_list_text(text), std::nullopt) << text.substr(0, 40);
}

}  // namespace
}  // namespace qv

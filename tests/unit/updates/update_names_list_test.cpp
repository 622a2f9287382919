#include "updates/update_names_list.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::string_literals;

const NewFileIdentity kIdentity{11, 1765872000, std::string(64, 'a')};

TEST(UpdateNamesList, AWholeListReadsAsItWasWritten) {
  const std::vector<ListedName> names{
      {"Resources", kIdentity}, {"qv-phone", std::nullopt}, {"with\nnew line", kIdentity}, {"quorvale-backup", kIdentity}};
  EXPECT_EQ(read_names_list_text(names_list_text(names)), names);
  // A list of an earlier install names its files without their identities.
  EXPECT_EQ(read_names_list_text("Resources\0qv-phone\0/end\0"s),
            (std::vector<ListedName>{{"Resources", std::nullopt}, {"qv-phone", std::nullopt}}));
}

// A list cut short at any byte, or one the program never wrote, is not a list.
TEST(UpdateNamesList, OnlyAWholeListReads) {
  const std::string whole = names_list_text({{"Resources", kIdentity}, {"qv-phone", kIdentity}, {"quorvale-backup", kIdentity}});
  for (size_t cut_at = 0; cut_at < whole.size(); ++cut_at)
    EXPECT_EQ(read_names_list_text(whole.substr(0, cut_at)), std::nullopt) << cut_at;
  const std::string digest(64, 'a');
  for (const std::string& text :
       {"/end\0"s, whole + "x", whole + whole, "a\0a\0/end\0"s, "\0/end\0"s, ".\0/end\0"s, "..\0/end\0"s,
        "a/b\0/end\0"s, "a\0\0\0/end\0"s, "a/1/2/" + digest + "/x\0/end\0"s, "a/01/2/" + digest + "\0/end\0"s,
        "a/1/-2/" + digest.substr(1) + "\0/end\0"s, "a/1/2/" + std::string(64, 'A') + "\0/end\0"s,
        "a/1/2\0/end\0"s, "a/\0/end\0"s,
        std::string(kMaxNamesListBytes, 'a').substr(0, kMaxNamesListBytes - 5) + "\0/end\0"s})
    EXPECT_EQ(read_names_list_text(text), std::nullopt) << text.substr(0, 40);
}

}  // namespace
}  // namespace qv

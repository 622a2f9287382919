/*
 * Checks which addresses count as the program's own page, and the address built for a page file.
 */
#include "shell/page_origin.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A bare prefix test would let app.evil and apps through, so the host must end after "app". In
// app@evil the host is evil, and app is merely the user part.
TEST(PageOrigin, OnlyOurSchemeAndHostAreOurPage) {
  struct Case {
    const char* uri;
    bool ours;
  } cases[] = {
      {"quorvale://app/index.html", true},  {"quorvale://app/", true},       {"quorvale://app", true},
      {"quorvale://app?x", true},           {"quorvale://app.evil/", false}, {"quorvale://apps/", false},
      {"quorvale://app@evil/", false},      {"quorvale://other/", false},    {"QUORVALE://app/", false},
      {"https://app/", false},              {"about:blank", false},          {"file:///etc/passwd", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_own_page(c.uri), c.ours) << c.uri;
  EXPECT_EQ(page_address("index.html"), "quorvale://app/index.html");
}

}  // namespace
}  // namespace qv

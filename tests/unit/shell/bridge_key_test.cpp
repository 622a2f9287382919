/*
 * Checks the text encoding of the bridge key, its freshness and the comparison of two keys.
 */
#include "shell/bridge_key.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(BridgeKey, Z85MatchesTheReferenceVector) {
  const uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  // Z85 turns four bytes into five characters, so these 8 bytes give 10, and a key of 20
  // characters carries 16 bytes.
  EXPECT_EQ(z85_encode(hello, sizeof hello), "HelloWorld");
}

TEST(BridgeKey, EachKeyIsTwentyZ85CharactersAndNew) {
  std::string a = new_bridge_key(), b = new_bridge_key();
  EXPECT_EQ(a.size(), 20u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#"),
            std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(same_key(a, a));
  EXPECT_FALSE(same_key(a, b));
  // A matching beginning is not enough: the length must agree too.
  EXPECT_FALSE(same_key(a, a.substr(0, 19)));
  EXPECT_FALSE(same_key(a, ""));
}

}  // namespace
}  // namespace qv

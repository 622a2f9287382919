#include "common/fold_case.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(SameNameKey, SpellingsACaseBlindDriveTakesForOneShareAKey) {
  struct Pair {
    const char* a;
    const char* b;
  };
  const Pair same[] = {
      {"Data", "data"},
      {"data-\xcf\x82", "data-\xcf\x83"},              // final and plain sigma: one under exFAT's upper-casing
      {"DATA-\xce\xa3", "data-\xcf\x82"},              // capital sigma
      {"caf\xc3\xa9", "cafe\xcc\x81"},                 // composed and decomposed é (APFS, HFS+)
      {"\xc4\xb1mage", "Image"},                       // dotless i upper-cases to I
      {"\xe2\x84\xaa" "elvin", "kelvin"},                 // the Kelvin sign
      {"stra\xc3\x9f" "e", "STRASSE"},                 // full folding groups more, which is safe
      {"\xef\xac\x81" "le", "file"},                      // the fi ligature
  };
  for (const Pair& pair : same) EXPECT_EQ(same_name_key(pair.a), same_name_key(pair.b)) << pair.a << " / " << pair.b;

  const Pair apart[] = {{"data", "date"}, {"caf\xc3\xa9", "cafe"}, {"a.txt", "a.tx"}};
  for (const Pair& pair : apart) EXPECT_NE(same_name_key(pair.a), same_name_key(pair.b)) << pair.a << " / " << pair.b;
}

TEST(SameNameKey, BytesThatAreNotUtf8StillGiveAKey) {
  EXPECT_EQ(same_name_key(std::string("A\xff")), same_name_key(std::string("a\xfe")));
  EXPECT_EQ(same_path_key(std::filesystem::path("Photos/IMG.JPG")), "photos/img.jpg");
}

}  // namespace
}  // namespace qv

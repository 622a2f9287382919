#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/copy/equal_copies.h"
#include "engine/copy/equal_copies_text.h"

namespace qv {
namespace {

struct stat status(uint64_t size, int64_t modified_s, int64_t changed_s, uint64_t id) {
  struct stat st {};
  st.st_size = static_cast<off_t>(size);
  st.st_mtim = {static_cast<time_t>(modified_s), 250};
  st.st_ctim = {static_cast<time_t>(changed_s), 750};
  st.st_ino = id;
  return st;
}

DriveClock stamping() {
  DriveClock drive;
  drive.times = DriveTimes::not_kept;
  drive.ahead_least = -3'000'000;
  drive.ahead_most = 2'004'000'000;
  return drive;
}

const struct stat kSource = status(4096, 1600000000, 1600000000, 7);
const struct stat kCopy = status(4096, 1700000000, 1700000000, 91);

// Only a source and a copy that both show what they showed when found equal are taken as equal:
// any field of either that moved means the bytes may have moved too.
TEST(EqualCopies, HoldOnlyWhileBothFilesShowWhatTheyShowed) {
  EqualCopies found;
  found.remember("Card/notes.txt", kSource, kCopy, stamping());
  const std::vector<EqualCopy> before = found.kept();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].ahead_least, -3'000'000);
  EXPECT_EQ(before[0].ahead_most, 2'004'000'000);

  EqualCopies same(before);
  EXPECT_TRUE(same.holds("Card/notes.txt", kSource, kCopy));
  EXPECT_FALSE(same.holds("Card/Notes.txt", kSource, kCopy)) << "another rel";
  const struct {
    const char* what;
    struct stat source, copy;
  } moved[] = {
      {"source put back with an older time (cp -p)", status(4096, 1500000000, 1500000000, 7), kCopy},
      {"source's size", status(4095, 1600000000, 1600000000, 7), kCopy},
      {"source's change time", status(4096, 1600000000, 1600000001, 7), kCopy},
      {"source replaced by another file", status(4096, 1600000000, 1600000000, 8), kCopy},
      {"copy written again", kSource, status(4096, 1700000050, 1700000050, 91)},
      {"copy's change time (touched)", kSource, status(4096, 1700000000, 1700000009, 91)},
      {"copy replaced", kSource, status(4096, 1700000000, 1700000000, 92)},
      {"copy's size", kSource, status(4097, 1700000000, 1700000000, 91)},
  };
  for (const auto& change : moved) EXPECT_FALSE(same.holds("Card/notes.txt", change.source, change.copy)) << change.what;
}

// The next run trusts only what this one confirmed or found: an entry not met again is dropped.
TEST(EqualCopies, KeepOnlyWhatTheRunConfirmedOrFound) {
  EqualCopies first;
  first.remember("a.jpg", kSource, kCopy, stamping());
  first.remember("b.jpg", kSource, kCopy, stamping());
  EqualCopies all_met(first.kept());
  EXPECT_TRUE(all_met.holds("a.jpg", kSource, kCopy));
  EXPECT_TRUE(all_met.holds("b.jpg", kSource, kCopy));
  EXPECT_FALSE(all_met.differs_from_before()) << "nothing to write again";
  EqualCopies second(first.kept());
  EXPECT_TRUE(second.holds("b.jpg", kSource, kCopy));
  EXPECT_TRUE(second.differs_from_before()) << "a.jpg was not met again";
  second.remember("c.jpg", kSource, kCopy, stamping());
  std::vector<std::string> rels;
  for (const EqualCopy& entry : second.kept()) rels.push_back(entry.rel);
  EXPECT_EQ(rels, (std::vector<std::string>{"b.jpg", "c.jpg"}));
}

std::vector<EqualCopy> sample() {
  EqualCopies memo;
  memo.remember("Photos/2024/img 1.jpg", kSource, kCopy, stamping());
  memo.remember("odd\tname\nwith \\ in it", status(0, 0, 0, 0), status(0, 1, 2, 3), stamping());
  memo.remember("Photos/early.jpg", status(1, -5, -6, UINT64_MAX), kCopy, DriveClock{});
  return memo.kept();
}

TEST(EqualCopiesText, ReadsBackWhatItWrote) {
  const std::vector<EqualCopy> entries = sample();
  const std::string text = equal_copies_text(entries);
  const auto read = read_equal_copies_text(text);
  ASSERT_TRUE(read.has_value()) << text;
  EXPECT_EQ(*read, entries);
  EXPECT_EQ(equal_copies_text(*read), text);
  const auto none = read_equal_copies_text(equal_copies_text({}));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

// A memo damaged anywhere is never trusted, however little is wrong with it.
TEST(EqualCopiesText, NeverTrustsADamagedMemo) {
  const std::string good = equal_copies_text(sample());
  const size_t end_line = good.rfind("end\t");
  std::string flipped = good;
  flipped[40] ^= 1;
  const std::string damaged[] = {
      "",
      good.substr(0, good.size() - 1),  // the last line's end cut off
      good.substr(0, end_line),         // no end line
      good.substr(0, end_line) + "end\t3\t" + std::string(64, '0') + "\n",  // a wrong sum
      flipped,                          // a byte changed
      good + "\n",                      // something after the end
      "quorvale equal copies 2\n" + good.substr(24),  // another form
  };
  for (const std::string& text : damaged) EXPECT_FALSE(read_equal_copies_text(text).has_value()) << text;
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
  return hex;
}

// Lines of a form the program never writes are refused even under a right sum and count.
TEST(EqualCopiesText, RefusesLinesItNeverWrites) {
  const std::string numbers = "\t1\t2\t3\t4\t5\t6\t7\t8\t-9\t10";
  const std::vector<std::vector<std::string>> refused = {
      {"b" + numbers, "a" + numbers},                // not in the order of their rels
      {"a" + numbers, "a" + numbers},                // one rel twice
      {numbers},                                     // no rel
      {"a\\x" + numbers},                            // an escape the writer never makes
      {"a\t01\t2\t3\t4\t5\t6\t7\t8\t9\t10"},          // a leading zero
      {"a\t-1\t2\t3\t4\t5\t6\t7\t8\t9\t10"},          // a size below zero
      {"a\t1\t2\t3\t4\t5\t6\t7\t8\t9"},               // a field short
      {"a" + numbers + "\t11"},                      // a field more
      {"a\t1\t2\t3\t4\t5\t6\t7\t8\t9\t99999999999999999999"},  // past 64 bits
  };
  for (const auto& lines : refused) {
    std::string body = "quorvale equal copies 1\n";
    for (const std::string& line : lines) body += line + "\n";
    const std::string text = body + "end\t" + std::to_string(lines.size()) + "\t" + sha256_hex(body) + "\n";
    EXPECT_FALSE(read_equal_copies_text(text).has_value()) << text;
  }
  std::string body = "quorvale equal copies 1\na" + numbers + "\n";
  EXPECT_FALSE(read_equal_copies_text(body + "end\t2\t" + sha256_hex(body) + "\n").has_value()) << "a wrong count";
  EXPECT_TRUE(read_equal_copies_text(body + "end\t1\t" + sha256_hex(body) + "\n").has_value());
}

}  // namespace
}  // namespace qv

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "helper/event_line.h"
#include "helper/line_reader.h"

namespace qv {
namespace {

struct ReadAll {
  std::vector<std::string> lines;
  std::size_t dropped = 0;
};

// Feeds the bytes through a pipe, as standard input would bring them.
ReadAll read_all(const std::string& input, std::size_t max_line) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // The pipe's buffer holds these small inputs, so writing first cannot block.
  EXPECT_TRUE(write_all(fds[1], input));
  ::close(fds[1]);
  LineReader reader(fds[0], max_line);
  ReadAll result;
  while (auto line = reader.next()) result.lines.push_back(*line);
  result.dropped = reader.dropped_lines();
  ::close(fds[0]);
  return result;
}

TEST(LineReader, LineEndsAreRemoved) {
  auto got = read_all("get\ta\n" "quit\r\n" "\n" "\r\n" "mid\rdle\n" "last", 100);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"get\ta", "quit", "", "", "mid\rdle", "last"}));
  EXPECT_EQ(got.dropped, 0u);
}

TEST(LineReader, OverlongLinesAreDroppedWholeAndReadingGoesOn) {
  // Bound of 8 bytes: exactly 8 (with a CR on top) passes, 9 does not.
  std::string input = "12345678\r\n" "123456789\n" + std::string(50000, 'x') + "\nok\n" +
                      std::string(30, 'y');
  auto got = read_all(input, 8);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"12345678", "ok"}));
  EXPECT_EQ(got.dropped, 3u);
}

TEST(LineReader, EndOfInputWithNothingReadGivesNoLine) {
  EXPECT_TRUE(read_all("", 100).lines.empty());
}

}  // namespace
}  // namespace qv

// The command lines the camera helper reads from the main program, cut by the helper's own line reader.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "fuzz_check.h"
#include "helper/command_line.h"
#include "helper/line_reader.h"

namespace {

using namespace qv;

constexpr std::size_t kLineBound = 256;

// A descriptor to read the input from, as the helper reads its standard input.
int descriptor_holding(std::string_view bytes) {
  // A memory file takes the whole input before anyone reads it; a pipe could fill up and block the
  // write.
  const int fd = ::memfd_create("qv-fuzz-lines", MFD_CLOEXEC);
  QV_FUZZ_CHECK(fd >= 0, "the harness can make its input file");
  QV_FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "input written");
  // Writing leaves the offset at the end, where the reader would find nothing.
  QV_FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0, "input rewound");
  return fd;
}

// Writes an accepted get command out again from its parsed fields and expects the same command
// back. A tab inside a field would shift the fields after it, so that is ruled out first.
void check_command(std::string_view line) {
  const HelperCommand command = parse_command(line);
  if (const auto* get = std::get_if<GetCommand>(&command)) {
    for (const std::string* field : {&get->helper_id, &get->folder, &get->file_name})
      QV_FUZZ_CHECK(field->find('\t') == std::string::npos, "a field never holds the separator");
    const std::string again = "get\t" + get->helper_id + "\t" + std::to_string(get->index) + "\t" + get->folder +
                              "\t" + get->file_name;
    // Commands are compared rather than texts, as the index is printed anew from its number.
    QV_FUZZ_CHECK(parse_command(again) == command, "a get line written again reads the same");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  // The whole input goes in uncut first, so the parser also meets line feeds and lengths the line
  // reader would not pass on.
  check_command(input);

  const int fd = descriptor_holding(input);
  LineReader reader(fd, kLineBound);
  std::size_t lines = 0;
  std::size_t taken = 0;
  while (const auto line = reader.next()) {
    QV_FUZZ_CHECK(line->size() <= kLineBound, "no line is longer than the bound");
    QV_FUZZ_CHECK(line->find('\n') == std::string::npos, "a line holds no line feed");
    taken += line->size();
    ++lines;
    check_command(*line);
  }
  ::close(fd);
  QV_FUZZ_CHECK(taken <= size, "no byte is made up");
  // Lines handed over and lines dropped count together: "a\nb" has one line feed, so at most two
  // lines.
  QV_FUZZ_CHECK(lines + reader.dropped_lines() <= static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')) + 1,
                "every line ends at a line feed or at the end");
  return 0;
}

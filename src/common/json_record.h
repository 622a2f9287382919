#pragma once
// Reading and writing the program's JSON record files.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace qv {

using ojson = nlohmann::ordered_json;

// Objects and lists nested deeper than this are refused: nothing we read comes near it, and code
// that copies or writes a value recurses once per level.
inline constexpr int kMaxJsonDepth = 64;

// What a strict reading found. A problem inside one member of a top-level object (a repeated key,
// nesting too deep, the member itself given twice) leaves that member null and names it, so that
// the rest can still be read.
struct StrictJson {
  ojson value;                 // null when the problem concerns the whole text
  std::string problem;         // the first problem's description; empty when there is none
  std::string problem_member;  // the top-level member holding the problem; empty for the whole text
};

// Reads text into JSON keeping key order, in time linear in its length. A repeated key in any
// object, nesting deeper than max_depth, a leading byte-order mark, a NUL byte, anything but white
// space after the value and invalid UTF-8 are problems.
StrictJson read_json_strict(std::string_view text, int max_depth = kMaxJsonDepth);

// JSON text in which each \u escape of a lone surrogate (a high one without an escaped low one
// right after it, or a low one without a high one right before it) reads \ufffd, the replacement
// character: what JSON.stringify writes of any JavaScript string then reads. Escapes count only
// inside strings; everything else, and the length, stays as it was.
std::string with_lone_surrogates_replaced(std::string_view text);

// read_json_strict where any problem fails the whole text: returns the value or the problem's description.
std::variant<ojson, std::string> parse_json_strict(std::string_view text);

struct FileText {
  bool ok = false;       // the file was read
  bool missing = false;  // it does not exist
  std::string text;      // the content when ok, else the system's text "{message} (os error {n})"
};
// Reads a whole regular file. Anything else (a folder, a named pipe, a device) is refused at
// once, without waiting, as a file that cannot be read.
FileText read_file_text(const std::filesystem::path& path);

// Writes the bytes to a temporary file in the same folder, flushes it to disk and renames it into place,
// creating the folder first; a replaced file keeps its permissions. On failure the old file is untouched
// and no temporary file is left. Returns an empty string, or the system's text "{message} (os error {n})".
std::string write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// write_file_atomic where no entry has the name yet: what stands there, or comes meanwhile, is never
// replaced, and the answer is then the text of EEXIST.
std::string write_file_new(const std::filesystem::path& path, std::string_view bytes);

// Renames an existing but unreadable record aside ("{name}.unreadable-{unix seconds}") so it is
// never lost when defaults are written over it. Returns the new path, or empty when nothing was moved.
std::filesystem::path keep_aside(const std::filesystem::path& path);

// keep_aside for a record that is about to be written over. Empty when the path is free (the
// record was moved, or nothing is there); otherwise the system's text of why it could not be
// moved, and the record must not be replaced.
std::string keep_aside_before_replacing(const std::filesystem::path& path);

// "{message} (os error {n})" for an errno value.
std::string os_error_text(int errnum);

}  // namespace qv

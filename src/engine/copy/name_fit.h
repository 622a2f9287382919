#pragma once
// Names made by the program (temporary copies, numbered older copies, restore folders) must fit
// the file system's limit for one name, or the file they stand for is never written.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// The longest name, in bytes, that the file systems we write to accept.
inline constexpr size_t kMaxNameBytes = 255;

// head followed by tail, with head shortened at a character boundary so the whole fits
// kMaxNameBytes. tail is kept whole.
std::string fit_name(std::string_view head, std::string_view tail);

// The name with tag put between its stem and its extension ("IMG (2).JPG" from "IMG.JPG" and
// " (2)"), the stem shortened so the whole fits kMaxNameBytes. The extension is the text from the
// last "." on, none when the name has no "." or only a leading one; an extension too long to keep
// goes with the stem.
std::string fit_tagged_name(std::string_view name, std::string_view tag);

}  // namespace qv

#pragma once
// Why a restore could not put a file back, in words a person can act on: the file as it is in the
// backup, and what stood in the way (a path too long for this computer, a name the drive the files
// go to refuses, no room), never the system's words alone.
#include <string>
#include <string_view>

namespace qv {

enum class RestoreSide {
  backup,  // reading the file or folder in the backup failed
  target,  // making its folder or its copy where the files go back failed
};

// "{subject} was not put back: ...". `subject` names the file (or a folder and what it holds);
// `name` is the name the target refused, where the failing step made one.
std::string not_put_back_text(const std::string& subject, int error, RestoreSide side, std::string_view name = {});

}  // namespace qv

#pragma once
// Whether two files hold the same bytes, read side by side: for a copy whose times cannot tell.
namespace qv {

// Each file named inside an open folder (or AT_FDCWD). False when either cannot be read whole.
bool same_bytes(int folder_a, const char* name_a, int folder_b, const char* name_b);

}  // namespace qv

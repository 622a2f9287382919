/*
 * Has glibc's malloc_trim release free heap memory, with no padding kept.
 */
#include "common/free_memory.h"

#include <malloc.h>

namespace qv {

void give_back_free_memory() { ::malloc_trim(0); }

}  // namespace qv

/*
 * Backed by glibc's malloc_trim, keeping no padding at the heap's top.
 */
#include "core/base/memory.hpp"

#include <malloc.h>

namespace tallyhour {

void releaseFreedMemory()
{
  ::malloc_trim(0);
}

} // namespace tallyhour

/*
 * Has glibc trim its heaps; without glibc it does nothing.
 */
#include "quvix/platform/memory.h"

#include <malloc.h>

namespace quvix {

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  (void)::malloc_trim(0);
#endif
}

}  // namespace quvix

/*
 * Sets glibc allocator behaviour for the whole process, not per thread.
 */
#include "platform/long_run_heap.h"

#include <malloc.h>

namespace plat {

void Limit_Malloc_Arenas() {
    mallopt(M_ARENA_MAX, 1);
}

void Release_Free_Heap() {
    malloc_trim(0);
}

}  // namespace plat

#include "platform/malloc_arenas.h"

#include <malloc.h>

namespace plat {

void Limit_Malloc_Arenas() {
    mallopt(M_ARENA_MAX, 1);
}

}  // namespace plat

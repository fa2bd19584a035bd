/*
 * Asks glibc's malloc, through mallopt, for fixed thresholds and optionally an arena limit.
 */
#include "engine/platform/Allocator.h"

#include <malloc.h>

namespace engine {

void keep_large_blocks_in_heap(int max_arenas) {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    if (max_arenas > 0) mallopt(M_ARENA_MAX, max_arenas);
}

} // namespace engine

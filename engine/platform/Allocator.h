#pragma once
// Process-wide allocator settings for programs that move large blocks (archives, image files,
// textures in a software GL driver) through the heap over and over.

namespace engine {

// glibc moves its mmap and trim thresholds as large blocks come and go, so such memory is
// handed back to the system and faulted in again for the next use, and the process's size
// wanders. Fixed thresholds keep blocks of up to 64 MiB in the heap for reuse. A max_arenas
// above 0 also caps the malloc arenas of worker threads (each would otherwise hold its own).
void keep_large_blocks_in_heap(int max_arenas = 0);

} // namespace engine

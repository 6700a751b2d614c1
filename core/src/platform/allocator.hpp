// How the C library's allocator is set up for this process.
#pragma once

namespace vantorelle::platform {

// Keeps every thread on the one allocator arena, unless MALLOC_ARENA_MAX says otherwise. Threads
// that allocate would each get an arena of their own that stays resident (about 300 KiB per game
// slot); what they allocate on the way is little and mostly served from per-thread caches, so
// they gain nothing from them. Call before any thread starts.
void share_allocator_arena();

}  // namespace vantorelle::platform

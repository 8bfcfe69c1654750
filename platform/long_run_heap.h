// The heap of a process that runs all day: one allocator arena for all threads.
#pragma once

namespace plat {

// glibc gives a new thread an arena of its own, up to eight per core, and an arena keeps memory
// once it has been used. The tool starts threads for every download (each channel's worker, the
// engines' readers), so with the default a station's memory rose for its first thousands of
// downloads while the arenas filled; the threads mostly wait on ports and tools, so sharing one
// arena costs them nothing measurable. Called first thing in main().
void Limit_Malloc_Arenas();

}  // namespace plat

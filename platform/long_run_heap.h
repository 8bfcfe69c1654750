// The heap of a process that runs all day: one allocator arena for all threads, and the pages a
// finished download freed given back to the system.
#pragma once

namespace plat {

// glibc gives a new thread an arena of its own, up to eight per core, and an arena keeps memory
// once it has been used. The tool starts threads for every download (each channel's worker, the
// engines' readers), so with the default a station's memory rose for its first thousands of
// downloads while the arenas filled; the threads mostly wait on ports and tools, so sharing one
// arena costs them nothing measurable. Called first thing in main().
void Limit_Malloc_Arenas();

// The allocator keeps the pages of freed blocks for the process; a download frees most of what
// it took (buffers, parsed files, its thread), and where the next download's blocks fall
// elsewhere in the heap those pages stay resident. Called when a download's thread has been
// joined, so a station's resident memory follows what it holds. Takes a millisecond at most on a
// heap of some megabytes.
void Release_Free_Heap();

}  // namespace plat

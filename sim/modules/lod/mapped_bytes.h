// Bytes in pages of their own, given back to the system when freed. A simulated LOD module holds
// 16 MiB of flash; a soak makes ten of them a round, and from the heap such blocks, freed and
// taken again, leave the process larger round after round.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace sim {

template <class T>
struct Mapped_Allocator {
    using value_type = T;
    Mapped_Allocator() = default;
    template <class U>
    Mapped_Allocator(const Mapped_Allocator<U>&) {}
    T* allocate(std::size_t n) {
        void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) { munmap(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Mapped_Allocator<U>&) const {
        return true;
    }
};

using Mapped_Bytes = std::vector<uint8_t, Mapped_Allocator<uint8_t>>;

}  // namespace sim

// The platform heap: storage of strings and growable arrays, and the out-of-memory hook.
#pragma once

#include <cstddef>
#include <new>

#include "tarvoutil/Export.h"

// Returns a block of at least `bytes` bytes, suitably aligned for any element type, or null
// when no storage is left. A request of 0 bytes returns a valid, unique block.
TARVOUTIL_API void* UtilAllocateMemory(std::size_t bytes);

// Gives back a block from UtilAllocateMemory. Null is accepted and ignored.
TARVOUTIL_API void UtilDeallocateMemory(void* block);

// Reports a failed allocation to the platform. It throws std::bad_alloc, unless a test on this
// thread asked it to return (a test seam that is not installed).
TARVOUTIL_API void UtilOutOfMemoryException();

// Class-level operators for objects whose storage comes from the platform heap. The placement
// forms construct and destroy array elements in slots of an existing block.
struct TarvoHeapOperators {
    static void* operator new(std::size_t, void* slot) noexcept { return slot; }
    static void operator delete(void*, void*) noexcept {}
    static void* operator new[](std::size_t, void* slot) noexcept { return slot; }
    static void operator delete[](void*, void*) noexcept {}

    static void* operator new(std::size_t bytes) { return allocateOrThrow(bytes); }
    static void operator delete(void* block) noexcept { UtilDeallocateMemory(block); }
    static void* operator new[](std::size_t bytes) { return allocateOrThrow(bytes); }
    static void operator delete[](void* block) noexcept { UtilDeallocateMemory(block); }

private:
    static void* allocateOrThrow(std::size_t bytes) {
        if (void* block = UtilAllocateMemory(bytes))
            return block;
        UtilOutOfMemoryException();
        throw std::bad_alloc(); // the hook returned; a new-expression may not yield null
    }
};

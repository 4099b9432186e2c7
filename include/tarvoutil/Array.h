// TarvoSDK::Array<T>: a growable array whose elements live in one block of the platform heap.
//
// The layout (data pointer, reserved length, used length, growth length) is shared by both
// libraries and their callers, so the template is header-only and every block comes from
// UtilAllocateMemory. When a block cannot be obtained the array calls UtilOutOfMemoryException();
// if that returns, the operation leaves the array as documented below and reports false.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <type_traits>

#include "tarvoutil/Memory.h"
#include "tarvoutil/Types.h"

namespace TarvoSDK {

template <typename T> class Array {
public:
    // An empty array: no block, both lengths 0.
    explicit Array(ArrayLength growthLength = 8) noexcept : growth_(growthLength) {}

    // Holds the source's elements in a block of exactly their number (none when the source is
    // empty). After a failed allocation the copy is empty, with the source's growth length.
    Array(const Array& other) : growth_(other.growth_) {
        if (other.used_ == 0)
            return;
        T* block = allocate(other.used_);
        if (!block)
            return;
        copyConstruct(block, other.data_, other.used_); // frees the block if a copy throws
        data_ = block;
        reserved_ = used_ = other.used_;
    }

    // Takes the source's elements; the growth length stays. The existing block is reused when
    // it is large enough; otherwise it is freed first and a block of exactly the source's length
    // is allocated (after a failure the target is left empty).
    Array& operator=(const Array& other) {
        if (this == &other)
            return *this;
        if (reserved_ < other.used_) {
            release();
            T* block = allocate(other.used_);
            if (!block)
                return *this;
            data_ = block;
            reserved_ = other.used_;
        } else {
            destroy(data_, used_);
            used_ = 0;
        }
        if (other.used_ != 0) {
            copyConstruct(data_, other.data_, other.used_, /*freeOnThrow=*/false);
        }
        used_ = other.used_;
        return *this;
    }

    ~Array() { release(); }

    T* Data() noexcept { return data_; }
    const T* Data() const noexcept { return data_; }
    ArrayLength LengthUsed() const noexcept { return used_; }
    ArrayLength LengthReserved() const noexcept { return reserved_; }
    ArrayLength GrowthLength() const noexcept { return growth_; }
    void SetGrowthLength(ArrayLength growthLength) noexcept { growth_ = growthLength; }

    T& operator[](ArrayLength index) noexcept { return data_[index]; }
    const T& operator[](ArrayLength index) const noexcept { return data_[index]; }

    // Moves the elements into a block of n slots, keeping the first min(n, used) of them.
    // n == 0 frees the block. On a failed allocation nothing changes and the result is false.
    bool SetLengthReserved(ArrayLength n) {
        if (n == reserved_)
            return true;
        if (n == 0) {
            release();
            return true;
        }
        T* block = allocate(n);
        if (!block)
            return false;
        const ArrayLength kept = n < used_ ? n : used_;
        if (kept != 0)
            copyConstruct(block, data_, kept);
        destroy(data_, used_);
        UtilDeallocateMemory(data_);
        data_ = block;
        reserved_ = n;
        used_ = kept;
        return true;
    }

    // Makes the used length n: new slots receive copies of fill, surplus elements are destroyed.
    // Shrinking keeps the block. False, with nothing changed, when the array could not grow.
    bool SetLengthUsed(ArrayLength n, const T& fill = T()) {
        if (n > reserved_) {
            if (aliases(fill)) {
                // fill may live in the block that is about to move.
                const T fillCopy(fill); // NOLINT(performance-unnecessary-copy-initialization)
                return SetLengthUsed(n, fillCopy);
            }
            if (!SetLengthReserved(grownLength(n)) || n > reserved_)
                return false;
        }
        if (n > used_) {
            for (; used_ < n; ++used_)
                constructAt(data_ + used_, fill);
        } else {
            destroy(data_ + n, used_ - n);
            used_ = n;
        }
        return true;
    }

    // Adds a copy of value after the last element, growing the block first when it is full.
    // False, with nothing changed, when the array could not grow.
    bool Append(const T& value) {
        if (used_ >= reserved_) {
            if (aliases(value)) {
                // value may live in the block that is about to move.
                const T valueCopy(value); // NOLINT(performance-unnecessary-copy-initialization)
                return Append(valueCopy);
            }
            if (!SetLengthReserved(grownLength(used_)) || used_ >= reserved_)
                return false;
        }
        constructAt(data_ + used_, value);
        ++used_;
        return true;
    }

private:
    static constexpr bool kPlain = std::is_trivially_copyable<T>::value;

    // base plus the greater of half the base and the growth length, saturated.
    ArrayLength grownLength(ArrayLength base) const noexcept {
        const ArrayLength half = base / 2;
        const ArrayLength step = half > growth_ ? half : growth_;
        const ArrayLength kMax = std::numeric_limits<ArrayLength>::max();
        return step > kMax - base ? kMax : base + step;
    }

    bool aliases(const T& value) const noexcept {
        const T* p = &value;
        return data_ != nullptr && !std::less<const T*>()(p, data_) &&
               std::less<const T*>()(p, data_ + reserved_);
    }

    static T* allocate(ArrayLength n) {
        void* block = nullptr;
        if (n <= std::numeric_limits<std::size_t>::max() / sizeof(T))
            block = UtilAllocateMemory(static_cast<std::size_t>(n) * sizeof(T));
        if (!block)
            UtilOutOfMemoryException();
        return static_cast<T*>(block);
    }

    static void constructAt(T* slot, const T& value) {
        if constexpr (kPlain)
            std::memcpy(static_cast<void*>(slot), &value, sizeof(T));
        else
            new (static_cast<void*>(slot)) T(value);
    }

    // Copy-constructs n elements in ascending order. If a copy throws, the copies made so far
    // are destroyed (and the block freed when freeOnThrow) before the exception passes on.
    static void copyConstruct(T* to, const T* from, ArrayLength n, bool freeOnThrow = true) {
        if constexpr (kPlain) {
            std::memcpy(static_cast<void*>(to), from, static_cast<std::size_t>(n) * sizeof(T));
        } else {
            ArrayLength done = 0;
            try {
                for (; done < n; ++done)
                    new (static_cast<void*>(to + done)) T(from[done]);
            } catch (...) {
                destroy(to, done);
                if (freeOnThrow)
                    UtilDeallocateMemory(to);
                throw;
            }
        }
    }

    static void destroy(T* first, ArrayLength n) noexcept {
        if constexpr (!std::is_trivially_destructible<T>::value) {
            for (ArrayLength i = 0; i < n; ++i)
                first[i].~T();
        } else {
            (void)first;
            (void)n;
        }
    }

    void release() noexcept {
        if (data_) {
            destroy(data_, used_);
            UtilDeallocateMemory(data_);
        }
        data_ = nullptr;
        reserved_ = 0;
        used_ = 0;
    }

    T* data_ = nullptr;
    ArrayLength reserved_ = 0;
    ArrayLength used_ = 0;
    ArrayLength growth_ = 8;
};

} // namespace TarvoSDK

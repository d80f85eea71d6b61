#pragma once

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace vk
{
// A view of contiguous samples owned elsewhere: a pointer and a length, no ownership. The
// audio thread hands these out over storage sized in prepare, so that taking a slice of a
// block never resizes (or allocates) anything. C++17 has no std::span; this is the part of it
// the signal path needs.
template <typename T>
class Span
{
public:
    constexpr Span() noexcept = default;
    constexpr Span (T* dataIn, size_t sizeIn) noexcept : ptr (dataIn), count (sizeIn) {}

    // Views a whole vector; a view of const samples can be made from a const vector.
    template <typename U, typename = std::enable_if_t<std::is_same_v<std::remove_const_t<T>, U>>>
    Span (std::vector<U>& v) noexcept : ptr (v.data()), count (v.size()) {}
    template <typename U, typename = std::enable_if_t<std::is_const_v<T> && std::is_same_v<std::remove_const_t<T>, U>>>
    Span (const std::vector<U>& v) noexcept : ptr (v.data()), count (v.size()) {}

    // A view of non-const samples is also a view of const ones.
    template <typename U, typename = std::enable_if_t<std::is_const_v<T> && std::is_same_v<std::remove_const_t<T>, U>>>
    constexpr Span (Span<U> other) noexcept : ptr (other.data()), count (other.size()) {}

    constexpr T* data() const noexcept { return ptr; }
    constexpr size_t size() const noexcept { return count; }
    constexpr bool empty() const noexcept { return count == 0; }
    constexpr T* begin() const noexcept { return ptr; }
    constexpr T* end() const noexcept { return ptr + count; }
    T& operator[] (size_t i) const noexcept { assert (i < count); return ptr[i]; }

    // The first n elements, and n elements from offset on (both clamped to the view).
    constexpr Span first (size_t n) const noexcept { return { ptr, n < count ? n : count }; }
    constexpr Span subspan (size_t offset, size_t n) const noexcept
    {
        const size_t start = offset < count ? offset : count;
        const size_t left = count - start;
        return { ptr + start, n < left ? n : left };
    }

private:
    T* ptr = nullptr;
    size_t count = 0;
};
} // namespace vk

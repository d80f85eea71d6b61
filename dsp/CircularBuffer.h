#pragma once

#include <algorithm>
#include <vector>

namespace vk
{
// A fixed-size ring. Reading copies from the read position without moving it; consume() moves it.
// The number of samples available is (writePos - readPos) modulo the size, so a ring written
// exactly full reads as empty: callers keep the content below the size.
template <typename T>
class CircularBuffer
{
public:

    // Allocates: resizes the ring, fills it with zeros and rewinds both positions.
    void setSize (int size)
    {
        data.assign ((size_t) std::max (0, size), T {});
        readPos = 0;
        writePos = 0;
    }

    // Fills the ring with zeros and rewinds both positions; keeps the size.
    void clear() noexcept
    {
        std::fill (data.begin(), data.end(), T {});
        readPos = 0;
        writePos = 0;
    }

    int getSize() const { return (int) data.size(); }
    int getReadPos() const { return readPos; }
    int getWritePos() const { return writePos; }

    int getNumAvailable() const
    {
        const int size = getSize();
        if (size == 0)
            return 0;
        return ((writePos - readPos) % size + size) % size;
    }

    // Copies count values in at the write position, wrapping, and moves the write position on.
    void write (const T* src, int count)
    {
        copyIn (writePos, src, count);
        writePos = advance (writePos, count);
    }

    // Overwrites count values starting at the read position, wrapping; moves nothing.
    void writeAtReadPos (const T* src, int count)
    {
        copyIn (readPos, src, count);
    }

    // Copies count values out from the read position, wrapping, without moving it.
    void read (T* dst, int count) const
    {
        const int size = getSize();
        if (size == 0 || count <= 0)
            return;

        int pos = readPos;
        while (count > 0)
        {
            const int chunk = std::min (count, size - pos);
            std::copy (data.begin() + pos, data.begin() + pos + chunk, dst);
            dst += chunk;
            count -= chunk;
            pos = 0;
        }
    }

    void consume (int count) { readPos = advance (readPos, count); }

private:
    int advance (int pos, int count) const
    {
        const int size = getSize();
        if (size == 0)
            return 0;
        return ((pos + count) % size + size) % size;
    }

    void copyIn (int pos, const T* src, int count)
    {
        const int size = getSize();
        if (size == 0 || count <= 0)
            return;

        while (count > 0)
        {
            const int chunk = std::min (count, size - pos);
            std::copy (src, src + chunk, data.begin() + pos);
            src += chunk;
            count -= chunk;
            pos = 0;
        }
    }

    std::vector<T> data;
    int readPos = 0;
    int writePos = 0;
};
} // namespace vk

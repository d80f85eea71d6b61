#include "plugin/ValueTreeBlob.h"

#include <cstdint>

namespace vk
{
namespace
{
constexpr int maxDepth = 32;

class Reader
{
public:
    Reader (const unsigned char* d, size_t n) : data (d), size (n) {}

    size_t remaining() const { return size - pos; }

    bool byte (unsigned char& out)
    {
        if (pos >= size)
            return false;
        out = data[pos++];
        return true;
    }

    bool skip (size_t n)
    {
        if (n > remaining())
            return false;
        pos += n;
        return true;
    }

    // The framework's compressed int: a size byte (bit 7 = negative) and up to 4 bytes.
    bool compressedInt (int64_t& out)
    {
        unsigned char sizeByte = 0;
        if (! byte (sizeByte))
            return false;
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4)
            return false;
        uint32_t value = 0;
        for (int i = 0; i < numBytes; ++i)
        {
            unsigned char b = 0;
            if (! byte (b))
                return false;
            value |= (uint32_t) b << (8 * i);
        }
        out = (sizeByte & 0x80) != 0 ? -(int64_t) value : (int64_t) value;
        return true;
    }

    // A zero-terminated string; false when it runs off the end.
    bool string (bool& empty)
    {
        const size_t start = pos;
        while (pos < size && data[pos] != 0)
            ++pos;
        if (pos >= size)
            return false;
        empty = pos == start;
        ++pos;
        return true;
    }

private:
    const unsigned char* data;
    size_t size;
    size_t pos = 0;
};

bool readVar (Reader& in)
{
    int64_t numBytes = 0;
    if (! in.compressedInt (numBytes) || numBytes < 0)
        return false;
    if (numBytes == 0)
        return true;
    unsigned char marker = 0;
    if (! in.byte (marker))
        return false;
    const int64_t payload = numBytes - 1;
    switch (marker)
    {
        case 1: return payload == 4 && in.skip (4);              // int
        case 2: case 3: return payload == 0;                      // bool
        case 4: case 6: return payload == 8 && in.skip (8);      // double, int64
        case 5: return in.skip ((size_t) payload);                // string
        default: return false;                                    // arrays, binary, objects
    }
}

bool readTree (Reader& in, int depth)
{
    if (depth > maxDepth)
        return false;
    bool empty = true;
    if (! in.string (empty) || empty)
        return false;

    int64_t numProps = 0;
    if (! in.compressedInt (numProps) || numProps < 0 || (uint64_t) numProps > in.remaining() / 2)
        return false;
    for (int64_t i = 0; i < numProps; ++i)
    {
        if (! in.string (empty) || empty || ! readVar (in))
            return false;
    }

    int64_t numChildren = 0;
    if (! in.compressedInt (numChildren) || numChildren < 0 || (uint64_t) numChildren > in.remaining() / 2)
        return false;
    for (int64_t i = 0; i < numChildren; ++i)
        if (! readTree (in, depth + 1))
            return false;
    return true;
}
} // namespace

bool ValueTreeBlob::isReadable (const void* data, size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return false;
    Reader in (static_cast<const unsigned char*> (data), size);
    return readTree (in, 0);
}

} // namespace vk

bool vornKetraIsReadableValueTree (const void* data, size_t size) noexcept
{
    return vk::ValueTreeBlob::isReadable (data, size);
}

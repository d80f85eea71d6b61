#include "dsp/BufferMath.h"

#include "dsp/ParamSmoother.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vk
{
namespace
{
constexpr float findMaxStart = -1e15f;

// Two-operand passes run over the first vector; a shorter second one only shortens the pass.
template <typename A, typename B>
size_t pairLength (const A& a, const B& b)
{
    return std::min (a.size(), b.size());
}

bool sameBits (float a, float b)
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}
} // namespace

void BufferMath::fillZero (std::vector<float>* buf)
{
    std::fill (buf->begin(), buf->end(), 0.0f);
}

void BufferMath::fillZero (std::vector<std::complex<float>>* buf)
{
    std::fill (buf->begin(), buf->end(), std::complex<float> (0.0f, 0.0f));
}

void BufferMath::fillZero (std::vector<int>* buf)
{
    std::fill (buf->begin(), buf->end(), 0);
}

void BufferMath::fillZero (std::vector<float>* buf, int count)
{
    const auto n = (size_t) std::max (0, count);
    std::fill (buf->begin(), buf->begin() + (std::ptrdiff_t) std::min (n, buf->size()), 0.0f);
}

void BufferMath::insertValues (std::vector<float>* buf, int pos, int count, float value)
{
    if (count > 0)
        buf->insert (buf->begin() + pos, (size_t) count, value);
}

void BufferMath::addBuffers (std::vector<float>* a, const std::vector<float>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] += b[i];
}

void BufferMath::addBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] += b[i];
}

void BufferMath::addBuffers (Span<float> out, Span<const float> a, Span<const float> b) noexcept
{
    const auto n = std::min (out.size(), pairLength (a, b));
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

void BufferMath::subtractBuffers (std::vector<float>* a, const std::vector<float>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] -= b[i];
}

void BufferMath::subtractBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] -= b[i];
}

void BufferMath::multBuffers (std::vector<float>* a, const std::vector<float>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] *= b[i];
}

void BufferMath::multBuffers (std::vector<std::complex<float>>* spectrum, const std::vector<float>& gains)
{
    const auto n = pairLength (*spectrum, gains);
    for (size_t i = 0; i < n; ++i)
        (*spectrum)[i] *= gains[i];
}

void BufferMath::multBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] *= b[i];
}

void BufferMath::multValue (std::vector<float>* buf, float factor)
{
    for (auto& x : *buf)
        x *= factor;
}

void BufferMath::multValue (std::vector<std::complex<float>>* buf, float factor)
{
    for (auto& z : *buf)
        z *= factor;
}

void BufferMath::clipMin (std::vector<float>* buf, float floor)
{
    for (auto& x : *buf)
        x = std::max (x, floor);
}

void BufferMath::applyGain (Span<const float> input, Span<float> output, ParamSmoother* smoother) noexcept
{
    const auto n = pairLength (input, output);

    if (smoother == nullptr)
    {
        std::copy (input.begin(), input.begin() + n, output.begin());
        return;
    }

    const float* in = input.data();
    float* out = output.data();
    for (size_t i = 0; i < n; ++i)
    {
        const float previous = smoother->getCurrentValue();
        const float gain = smoother->nextValue();
        out[i] = gain * in[i];

        // A step that returns its own input has reached the smoother's fixed point: every
        // later step returns the same bits, so the rest of the block is a plain product.
        if (sameBits (gain, previous))
        {
            for (++i; i < n; ++i)
                out[i] = gain * in[i];
            return;
        }
    }
}

float BufferMath::computeSum (const std::vector<float>& buf)
{
    float sum = 0.0f;
    for (auto x : buf)
        sum += x;
    return sum;
}

float BufferMath::computeMax (const std::vector<float>& buf)
{
    if (buf.empty())
        return 0.0f;
    return *std::max_element (buf.begin(), buf.end());
}

int BufferMath::findMaxIndex (const std::vector<float>& buf, int first, int last)
{
    const int length = (int) buf.size();
    if (last >= length)
        last = length - 1;
    if (last < first)
        return -1;

    float best = findMaxStart;
    int index = -1;
    for (int i = first; i <= last; ++i)
    {
        if (buf[(size_t) i] > best)
        {
            best = buf[(size_t) i];
            index = i;
        }
    }
    return index;
}

} // namespace vk

#pragma once

#include "dsp/Span.h"

#include <complex>
#include <vector>

namespace vk
{
class ParamSmoother;

// Element-wise arithmetic and reductions over the system's float and complex buffers. Outputs
// are passed by pointer, inputs by const reference; two-operand passes run over the shorter
// of the two. Nothing here allocates unless a function says it resizes.
namespace BufferMath
{
    void fillZero (std::vector<float>* buf);
    void fillZero (std::vector<std::complex<float>>* buf);
    void fillZero (std::vector<int>* buf);
    void fillZero (std::vector<float>* buf, int count);
    // Inserts count copies of value before pos (allocates beyond the capacity).
    void insertValues (std::vector<float>* buf, int pos, int count, float value);

    void addBuffers (std::vector<float>* a, const std::vector<float>& b);
    void addBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b);
    // out = a + b over the shortest of the three.
    void addBuffers (Span<float> out, Span<const float> a, Span<const float> b) noexcept;
    void subtractBuffers (std::vector<float>* a, const std::vector<float>& b);
    void subtractBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b);
    void multBuffers (std::vector<float>* a, const std::vector<float>& b);
    void multBuffers (std::vector<std::complex<float>>* spectrum, const std::vector<float>& gains);
    void multBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b);
    void multValue (std::vector<float>* buf, float factor);
    void multValue (std::vector<std::complex<float>>* buf, float factor);
    void clipMin (std::vector<float>* buf, float floor);
    // output = input times the smoother's value, one smoother step per sample, over the shorter
    // of the two; output may be input.
    void applyGain (Span<const float> input, Span<float> output, ParamSmoother* smoother) noexcept;

    float computeSum (const std::vector<float>& buf);
    float computeMax (const std::vector<float>& buf);
    int findMaxIndex (const std::vector<float>& buf, int first, int last);
} // namespace BufferMath
} // namespace vk

#pragma once

#include <complex>
#include <vector>

namespace vk
{
class ParamSmoother;

// Element-wise arithmetic and reductions over the system's float and complex buffers. Outputs
// are passed by pointer, inputs by const reference; two-operand passes run over the shorter
// of the two. Nothing here allocates unless a function says it resizes.
class BufferMath
{
public:
    BufferMath() = delete;

    static void fillZero (std::vector<float>* buf);
    static void fillZero (std::vector<std::complex<float>>* buf);
    static void fillZero (std::vector<int>* buf);
    static void fillZero (std::vector<float>* buf, int count);
    // Inserts count copies of value before pos (allocates beyond the capacity).
    static void insertValues (std::vector<float>* buf, int pos, int count, float value);

    static void addBuffers (std::vector<float>* a, const std::vector<float>& b);
    static void addBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b);
    static void addBuffers (std::vector<float>* out, const std::vector<float>& a, const std::vector<float>& b);
    static void subtractBuffers (std::vector<float>* a, const std::vector<float>& b);
    static void subtractBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b);
    static void multBuffers (std::vector<float>* a, const std::vector<float>& b);
    static void multBuffers (std::vector<std::complex<float>>* spectrum, const std::vector<float>& gains);
    static void multBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b);
    static void multValue (std::vector<float>* buf, float factor);
    static void multValue (std::vector<std::complex<float>>* buf, float factor);
    static void clipMin (std::vector<float>* buf, float floor);
    // output = input times the smoother's value, one smoother step per sample.
    static void applyGain (const std::vector<float>& input, std::vector<float>* output, ParamSmoother* smoother) noexcept;

    static float computeSum (const std::vector<float>& buf);
    static float computeMax (const std::vector<float>& buf);
    static int findMaxIndex (const std::vector<float>& buf, int first, int last);
};
} // namespace vk

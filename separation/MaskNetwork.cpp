#include "separation/MaskNetwork.h"

#include "dsp/VectorMath.h"
#include "separation/MaskNetworkWeights.h"

#include <algorithm>
#include <cstring>

namespace vk
{
namespace
{
// The network answers in least squares: where it is unsure it answers in between, which leaves a
// little noise in the harmonic part of every bin. Its scale is stretched so that the lowest and
// the highest 15 % of it decide (0 and 1): on the development half of the corpus this gained
// about 0.3 dB on each stem, and the noise left in the harmonic part of steady tones fell by almost a third.
constexpr float sharpen = 0.15f;
static_assert (maskweights::numBinFeatures == MaskFeatures::numBinFeatures, "weights made for other features");
static_assert (maskweights::numFrameFeatures == MaskFeatures::numFrameFeatures, "weights made for other features");
static_assert (maskweights::numHidden == MaskNetwork::numHidden, "weights made for another network");

// Eight bins at a time, the sums of a block of hidden units held in registers while the
// features stream past: the network's multiply-adds at the processor's pace rather than its
// memory's. A block's sums, a feature and a weight fit the 16 registers: 12 units in AVX
// registers, 6 where eight bins take two SSE registers. A larger layer runs in several blocks,
// each reading the features again; the output sums the units in the same order either way.
// Compiled twice: for any x86-64, and for processors with AVX2 and FMA, chosen when prepared.
typedef float Lanes __attribute__ ((vector_size (32)));
constexpr int lanes = 8;

template <int first, int count>
__attribute__ ((always_inline)) inline void addBlock (const float* x, size_t stride, const float* hiddenBias, Lanes& sum) noexcept
{
    constexpr int nf = MaskFeatures::numBinFeatures;
    Lanes acc[count];
#pragma GCC unroll 16
    for (int h = 0; h < count; ++h)
        acc[h] = Lanes {} + hiddenBias[first + h];
    for (int f = 0; f < nf; ++f)
    {
        Lanes v;
        std::memcpy (&v, x + (size_t) f * stride, sizeof (v));
#pragma GCC unroll 16
        for (int h = 0; h < count; ++h)
            acc[h] += maskweights::hidden[first + h][f] * v;
    }
#pragma GCC unroll 16
    for (int h = 0; h < count; ++h)
        sum += maskweights::output[first + h] * (acc[h] > 0.0f ? acc[h] : Lanes {});
}

template <int maxBlock, int first>
__attribute__ ((always_inline)) inline void addBlocksFrom (const float* x, size_t stride, const float* hiddenBias, Lanes& sum) noexcept
{
    constexpr int nh = MaskNetwork::numHidden;
    if constexpr (first < nh)
    {
        // Equal blocks rather than full ones and a remainder.
        constexpr int blocksLeft = (nh - first + maxBlock - 1) / maxBlock;
        constexpr int count = (nh - first + blocksLeft - 1) / blocksLeft;
        addBlock<first, count> (x, stride, hiddenBias, sum);
        addBlocksFrom<maxBlock, first + count> (x, stride, hiddenBias, sum);
    }
}

template <int maxBlock>
__attribute__ ((always_inline)) inline void runGroupsBody (const float* x, int stride, int numGroups, const float* hiddenBias, float* out) noexcept
{
    for (int g = 0; g < numGroups; ++g)
    {
        Lanes sum = Lanes {} + maskweights::outputBias;
        addBlocksFrom<maxBlock, 0> (x + (size_t) (g * lanes), (size_t) stride, hiddenBias, sum);
        std::memcpy (out + g * lanes, &sum, sizeof (sum));
    }
}

void runGroupsPortable (const float* x, int stride, int numGroups, const float* hiddenBias, float* out) noexcept
{
    runGroupsBody<6> (x, stride, numGroups, hiddenBias, out);
}

__attribute__ ((target ("avx2,fma")))
void runGroupsAvx2 (const float* x, int stride, int numGroups, const float* hiddenBias, float* out) noexcept
{
    runGroupsBody<12> (x, stride, numGroups, hiddenBias, out);
}
} // namespace

void MaskNetwork::prepare (const ProcessSpec& spec, Kernel kernel)
{
    const int numBins = spec.numBins();
    __builtin_cpu_init();
    const bool wide = kernel == Kernel::best && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    run = wide ? runGroupsAvx2 : runGroupsPortable;
    output.assign ((size_t) ((std::max (numBins, 1) + lanes - 1) / lanes * lanes), 0.0f);
}

void MaskNetwork::compute (const MaskFeatures& features, float bias, float* mask) noexcept
{
    const int n = features.numBins();
    const int stride = features.stride();
    if ((int) output.size() < n || stride < n)
        return;

    // The frame features' part of each hidden unit, once per frame.
    float hiddenBias[numHidden];
    const float* frame = features.frameFeatures();
    for (int h = 0; h < numHidden; ++h)
    {
        float b = maskweights::hiddenBias[h];
        for (int j = 0; j < MaskFeatures::numFrameFeatures; ++j)
            b += maskweights::hiddenFrame[h][j] * frame[j];
        hiddenBias[h] = b;
    }

    // The features are padded to a multiple of 16 bins, so every group of eight is whole.
    run (features.binFeatures(), stride, (n + lanes - 1) / lanes, hiddenBias, output.data());

    // The logistic function 1 / (1 + e^-(o + bias)), stretched.
    for (int k = 0; k < n; ++k)
        mask[k] = -(output[(size_t) k] + bias);
    VectorMath::exp (mask, n);
    for (int k = 0; k < n; ++k)
        mask[k] = std::clamp ((1.0f / (1.0f + mask[k]) - sharpen) / (1.0f - 2.0f * sharpen), 0.0f, 1.0f);
}
} // namespace vk

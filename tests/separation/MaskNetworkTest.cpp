// What Refined's mask decides: the network's two kernels agree, and its bias moves every bin the
// same way.

#include "separation/MaskFeatures.h"
#include "separation/MaskNetwork.h"
#include "tests/separation/MaskTestFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vk;
using namespace vktest;

TEST (MaskNetwork, KernelsAgreeAndTheBiasMovesEveryBin)
{
    const auto frames = makeFrames (24, 1.0f, 0.3f);
    MaskFeatures f;
    f.prepare (spec);
    MaskNetwork best, portable;
    best.prepare (spec);
    portable.prepare (spec, MaskNetwork::Kernel::portable);
    std::vector<float> a ((size_t) numBins), b ((size_t) numBins), lower ((size_t) numBins), higher ((size_t) numBins);
    float worst = 0.0f;
    for (size_t i = 0; i < frames.spectra.size(); ++i)
    {
        f.push (frames.spectra[i].data(), frames.magns[i].data(), numBins);
        best.compute (f, 0.0f, a.data());
        portable.compute (f, 0.0f, b.data());
        for (int k = 0; k < numBins; ++k)
        {
            ASSERT_TRUE (a[(size_t) k] >= 0.0f && a[(size_t) k] <= 1.0f) << k;
            worst = std::max (worst, std::abs (a[(size_t) k] - b[(size_t) k]));
        }
    }
    EXPECT_LT (worst, 1e-4f);

    best.compute (f, -1.0f, lower.data());
    best.compute (f, 1.0f, higher.data());
    for (int k = 0; k < numBins; ++k)
    {
        ASSERT_LE (lower[(size_t) k], a[(size_t) k]) << k;
        ASSERT_GE (higher[(size_t) k], a[(size_t) k]) << k;
    }
    // The partial is harmonic and the noise far from it mostly not.
    EXPECT_GT (a[100], 0.8f);
    double noise = 0.0;
    for (int k = 300; k < 900; ++k)
        noise += a[(size_t) k];
    EXPECT_LT (noise / 600.0, 0.3);
}

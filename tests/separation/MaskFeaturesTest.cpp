// What Refined's mask sees: features that don't depend on the level and that tell a steady
// partial from noise.

#include "separation/MaskFeatures.h"
#include "tests/separation/MaskTestFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vk;
using namespace vktest;

namespace
{
float feature (const MaskFeatures& f, int index, int bin)
{
    return f.binFeatures()[index * f.stride() + bin];
}
} // namespace

TEST (MaskFeatures, DoNotDependOnTheLevel)
{
    // -1 and -21 dBFS: every feature of every frame the same, from the first frame out of silence.
    const auto loud = makeFrames (40, 1.0f), quiet = makeFrames (40, 0.1f);
    MaskFeatures a, b;
    a.prepare (spec);
    b.prepare (spec);
    float worst = 0.0f;
    for (size_t i = 0; i < loud.spectra.size(); ++i)
    {
        a.push (loud.spectra[i].data(), loud.magns[i].data(), numBins);
        b.push (quiet.spectra[i].data(), quiet.magns[i].data(), numBins);
        for (int f = 0; f < MaskFeatures::numBinFeatures; ++f)
            for (int k = 0; k < numBins; ++k)
                worst = std::max (worst, std::abs (feature (a, f, k) - feature (b, f, k)));
        for (int j = 0; j < MaskFeatures::numFrameFeatures; ++j)
            worst = std::max (worst, std::abs (a.frameFeatures()[j] - b.frameFeatures()[j]));
    }
    EXPECT_LT (worst, 2e-3f);
}

TEST (MaskFeatures, TellASteadyPartialFromNoise)
{
    const auto frames = makeFrames (30, 1.0f);
    MaskFeatures f;
    f.prepare (spec);
    for (size_t i = 0; i < frames.spectra.size(); ++i)
        f.push (frames.spectra[i].data(), frames.magns[i].data(), numBins);

    // The partial's bins: far above the floor, steady in time, their phases advancing alike.
    // Noise bins well away from it: at the floor, and far less phase evidence (the frames overlap
    // by three quarters, so even noise advances a little alike from hop to hop).
    double noiseCoherence = 0.0, noiseAgreement = 0.0, noiseAboveFloor = 0.0;
    int count = 0;
    for (int k = 300; k < 900; ++k, ++count)
    {
        noiseCoherence += feature (f, 12, k);
        noiseAgreement += feature (f, 15, k);
        noiseAboveFloor += feature (f, 2, k);
    }
    for (int k : { 100, 101 })
    {
        SCOPED_TRACE (k);
        EXPECT_GT (feature (f, 2, k), std::log (100.0f)) << "level above the frame's floor";
        EXPECT_LT (std::abs (feature (f, 0, k)), 0.05f) << "level against its median in time";
        EXPECT_GT (feature (f, 12, k), 0.95f) << "phase coherence in time";
        EXPECT_GT (feature (f, 15, k), 0.9f) << "phase agreement with neighbours";
    }
    EXPECT_LT (noiseCoherence / count, 0.6);
    EXPECT_LT (noiseAgreement / count, 0.3);
    EXPECT_LT (std::abs (noiseAboveFloor / count), 0.5);
}

#include "separation/KetraProcessor.h"
#include "separation/tracker/PartialTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

using namespace vk;

namespace
{
using Spectrum = std::vector<std::complex<float>>;

constexpr int fftSize = 2048;
constexpr int numBins = fftSize / 2 + 1;
constexpr float sampleRate = 44100.0f;

// A half spectrum as the frame engine delivers it: a few Hann main lobes (A at the centre
// bin, A/2 with opposite sign on each side) over a low noise floor.
Spectrum makeFrame (std::mt19937& rng, float noiseLevel = 1e-3f)
{
    std::normal_distribution<float> dist (0.0f, noiseLevel);
    Spectrum s ((size_t) numBins);
    for (auto& z : s)
        z = { dist (rng), dist (rng) };

    const struct { int bin; float amp, phase; } partials[] = { { 40, 0.5f, 0.3f }, { 80, 0.25f, -1.2f }, { 160, 0.1f, 2.0f } };
    for (const auto& p : partials)
    {
        const auto centre = std::polar (p.amp, p.phase);
        s[(size_t) p.bin] += centre;
        s[(size_t) p.bin - 1] -= 0.5f * centre;
        s[(size_t) p.bin + 1] -= 0.5f * centre;
    }
    return s;
}

void expectSpectraNear (const Spectrum& actual, const Spectrum& expected, float relTol, const char* what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_LE (std::abs (actual[i] - expected[i]), relTol * std::abs (expected[i]) + 1e-9f) << what << " bin " << i;
}

// The reference mask from amplitudes: harmo / (harmo + noise), 0 where both are (nearly) 0.
void computeMask (const std::vector<float>& harmo, const std::vector<float>& noise, std::vector<float>* mask)
{
    mask->assign (harmo.size(), 0.0f);
    for (size_t i = 0; i < std::min (harmo.size(), noise.size()); ++i)
        if (harmo[i] + noise[i] > 1e-15f)
            (*mask)[i] = harmo[i] / (harmo[i] + noise[i]);
}

std::vector<float> maskFromEnvelopes (const KetraProcessor& p)
{
    std::vector<float> harmo, noise, mask;
    p.getHarmonicBuffer (&harmo);
    p.getKetraBuffer (&noise);
    computeMask (harmo, noise, &mask);
    return mask;
}
} // namespace

//==============================================================================
TEST (KetraProcessor, MaskFromPositionsMatchesTheMaskFromAmplitudes)
{
    // Positions on the tracker's axis (0 = -120 dB, 1 = 0 dB), as denormPositions leaves them.
    const std::vector<float> harmo { 0.0f, 1.0f, 0.5f, 0.0f, 0.3f, 0.9f, 1.0f, 0.0f, 0.25f };
    const std::vector<float> noise { 0.0f, 0.0f, 0.5f, 1.0f, 0.31f, 0.2f, 1.0f, 0.6f };
    auto harmoAmps = harmo, noiseAmps = noise;
    PartialTracker::positionsToAmps (&harmoAmps);
    PartialTracker::positionsToAmps (&noiseAmps);

    std::vector<float> expected, actual { 7.0f };
    computeMask (harmoAmps, noiseAmps, &expected);
    KetraProcessor::computeMaskFromPositions (harmo, noise, &actual);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 2e-6f) << "bin " << i;
}

TEST (KetraProcessor, ReferenceMaskFromEnvelopes)
{
    const std::vector<float> harmo { 1.0f, 3.0f, 0.0f, 1e-16f, 1e-6f, 0.0f, 2.0f, 5.0f };
    const std::vector<float> noise { 1.0f, 1.0f, 0.0f, 1e-16f, 1e-6f, 2.0f, 0.0f };
    const std::vector<float> expected { 0.5f, 0.75f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f };

    std::vector<float> mask { 9.0f, 9.0f };
    computeMask (harmo, noise, &mask);
    ASSERT_EQ (mask.size(), harmo.size());
    for (size_t i = 0; i < mask.size(); ++i)
        EXPECT_NEAR (mask[i], expected[i], 1e-6f) << "bin " << i;
}

TEST (KetraProcessor, MixCoefficients)
{
    const struct { float mix, noise, harmo; } cases[] = {
        { -1.0f, 1.0f, 0.0f }, { -0.25f, 1.0f, 0.75f }, { 0.0f, 1.0f, 1.0f },
        { 0.25f, 0.75f, 1.0f }, { 1.0f, 0.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f },
    };

    KetraProcessor p;

    p.prepare ({ sampleRate, fftSize, 4, fftSize });
    for (const auto& c : cases)
    {
        p.setMix (c.mix);
        float ketraCoeff = -1.0f, harmonicCoeff = -1.0f;
        p.getMixCoeffs (&ketraCoeff, &harmonicCoeff);
        EXPECT_FLOAT_EQ (ketraCoeff, c.noise) << "mix " << c.mix;
        EXPECT_FLOAT_EQ (harmonicCoeff, c.harmo) << "mix " << c.mix;
    }
}

TEST (KetraProcessor, HardSplitWithAGivenMask)
{
    std::mt19937 rng (17);
    const auto input = makeFrame (rng, 0.1f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> mask ((size_t) numBins);
    for (auto& m : mask)
        m = unit (rng);

    const struct { float mix, harmo, noise; } cases[] = {
        { 0.0f, 1.0f, 1.0f }, { -1.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 0.0f }, { 0.5f, 1.0f, 0.5f }, { -0.5f, 0.5f, 1.0f },
    };

    KetraProcessor p;

    p.prepare ({ sampleRate, fftSize, 4, fftSize });
    for (const auto& c : cases)
    {
        p.setMix (c.mix);
        Spectrum out = input;
        p.applyHardMask (&out, mask);

        Spectrum expected = input;
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] *= c.harmo * mask[i] + c.noise * (1.0f - mask[i]);

        SCOPED_TRACE (testing::Message() << "mix " << c.mix);
        expectSpectraNear (out, expected, 1e-5f, "hard split");
    }
}

TEST (KetraProcessor, MixZeroLeavesTheSpectrumUnchanged)
{
    std::mt19937 rng (3);
    KetraProcessor p;
    p.prepare ({ sampleRate, fftSize, 4, fftSize });
    p.setThreshold (-100.0f);
    p.setMix (0.0f);

    for (int frame = 0; frame < 6; ++frame)
    {
        const auto input = makeFrame (rng);
        Spectrum out = input;
        p.processFFT (&out);
        expectSpectraNear (out, input, 1e-5f, "mix 0");
    }
}

// Mix -1 keeps the ketra part X (1 - m), mix +1 the harmonic part X m, with m the mask of
// the frame's own envelopes and bin 0 always wholly ketra.
TEST (KetraProcessor, FullMixesKeepOnePartOfTheHardSplit)
{
    for (float mix : { -1.0f, 1.0f })
    {
        std::mt19937 rng (4);
        KetraProcessor p;
        p.prepare ({ sampleRate, fftSize, 4, fftSize });
        p.setThreshold (-100.0f);
        p.setMix (mix);

        for (int frame = 0; frame < 5; ++frame)
        {
            const auto input = makeFrame (rng);
            Spectrum out = input;
            p.processFFT (&out);

            auto mask = maskFromEnvelopes (p);
            ASSERT_EQ ((int) mask.size(), numBins);
            mask[0] = 0.0f;

            Spectrum expected = input;
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] *= mix > 0.0f ? mask[i] : 1.0f - mask[i];

            SCOPED_TRACE (testing::Message() << "mix " << mix << " frame " << frame);
            expectSpectraNear (out, expected, 1e-4f, "full mix");
            if (mix > 0.0f)
                EXPECT_EQ (out[0], std::complex<float> (0.0f, 0.0f));
            else
                EXPECT_EQ (out[0], input[0]);
        }
    }
}

TEST (KetraProcessor, EnvelopeBuffers)
{
    std::mt19937 rng (5);
    KetraProcessor p;
    p.prepare ({ sampleRate, fftSize, 4, fftSize });
    p.setMix (-0.3f);

    Spectrum out = makeFrame (rng);
    p.processFFT (&out);

    std::vector<float> harmo, noise;
    p.getHarmonicBuffer (&harmo);
    p.getKetraBuffer (&noise);
    ASSERT_EQ ((int) harmo.size(), numBins);
    ASSERT_EQ ((int) noise.size(), numBins);
    for (int i = 0; i < numBins; ++i)
    {
        EXPECT_GT (harmo[(size_t) i], 0.0f) << "linear amplitudes keep a floor of about -120 dB";
        EXPECT_GT (noise[(size_t) i], 0.0f);
    }
}

TEST (KetraProcessor, ASteadyPartialIsMostlyHarmonicFromTheFirstFrame)
{
    std::mt19937 rng (6);
    KetraProcessor p;
    p.prepare ({ sampleRate, fftSize, 4, fftSize });
    p.setThreshold (-100.0f); // peaks 20 dB above their feet

    for (int frame = 0; frame < 10; ++frame)
    {
        Spectrum out = makeFrame (rng);
        p.processFFT (&out);

        // On the linear bins the strongest partial (bin 40) is harmonic, and the floor far
        // from any partial (bin 600) is ketra; newborn partials count from the first frame.
        const auto mask = maskFromEnvelopes (p);
        EXPECT_GT (mask[40], 0.9f) << "frame " << frame;
        EXPECT_LT (mask[600], 0.5f) << "frame " << frame;
    }
}

TEST (KetraProcessor, LatencyFollowsTheMaskMode)
{
    KetraProcessor p;
    p.prepare ({ sampleRate, fftSize, 4, fftSize });
    EXPECT_EQ (p.getLatency(), 0);
    p.setUseSoftMasks (true);
    EXPECT_EQ (p.getLatency(), 1536);

    std::mt19937 rng (7);
    for (int frame = 0; frame < 3; ++frame)
    {
        Spectrum out = makeFrame (rng);
        p.processFFT (&out);
    }
    EXPECT_EQ (p.getLatency(), 1536);
    p.setUseSoftMasks (false);
    EXPECT_EQ (p.getLatency(), 0);

    p.setUseSoftMasks (true);
    p.prepare ({ 48000.0f, 4096, 4, 4096 });
    EXPECT_EQ (p.getLatency(), 3072);

    // The overlap given to prepare stays in force for a later reset.
    p.prepare ({ 48000.0f, 4096, 8, 4096 });
    EXPECT_EQ (p.getLatency(), 1536);
    p.reset();
    EXPECT_EQ (p.getLatency(), 1536);
}

TEST (KetraProcessor, SoftMasksDelayByThreeFramesAndKeepTheBalanceAtMixZero)
{
    std::mt19937 rng (8);
    KetraProcessor p;
    p.prepare ({ sampleRate, fftSize, 4, fftSize });
    p.setUseSoftMasks (true);
    p.setThreshold (-100.0f);
    p.setMix (0.0f);

    std::vector<Spectrum> inputs;
    for (int frame = 0; frame < 8; ++frame)
    {
        inputs.push_back (makeFrame (rng));
        Spectrum out = inputs.back();
        p.processFFT (&out);

        SCOPED_TRACE (testing::Message() << "frame " << frame);
        expectSpectraNear (out, inputs[(size_t) std::max (0, frame - 3)], 1e-5f, "soft, mix 0");
    }
}

TEST (KetraProcessor, SoftMasksAtFullMixScaleTheDelayedFrame)
{
    for (float mix : { -1.0f, 1.0f })
    {
        std::mt19937 rng (9);
        KetraProcessor p;
        p.prepare ({ sampleRate, fftSize, 4, fftSize });
        p.setUseSoftMasks (true);
        p.setThreshold (-100.0f);
        p.setMix (mix);

        std::vector<Spectrum> inputs;
        for (int frame = 0; frame < 10; ++frame)
        {
            inputs.push_back (makeFrame (rng));
            Spectrum out = inputs.back();
            p.processFFT (&out);

            // Each bin is the delayed bin times a real gain in [0, 1].
            const auto& delayed = inputs[(size_t) std::max (0, frame - 3)];
            for (size_t i = 0; i < out.size(); ++i)
            {
                const float d = std::abs (delayed[i]);
                if (d < 1e-12f)
                    continue;
                const auto g = out[i] / delayed[i];
                EXPECT_NEAR (g.imag(), 0.0f, 1e-4f) << "mix " << mix << " frame " << frame << " bin " << i;
                EXPECT_GE (g.real(), -1e-5f) << "mix " << mix << " frame " << frame << " bin " << i;
                EXPECT_LE (g.real(), 1.0f + 1e-5f) << "mix " << mix << " frame " << frame << " bin " << i;
            }

            if (mix > 0.0f)
            {
                EXPECT_NEAR (std::abs (out[0]), 0.0f, 1e-6f) << "DC is wholly ketra";
            }
        }
    }
}

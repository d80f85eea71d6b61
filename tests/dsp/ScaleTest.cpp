#include "dsp/FilterBank.h"
#include "dsp/MelScale.h"
#include "dsp/Scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vk;

namespace
{
struct MappingCase
{
    const char* what;
    Scale::Type type;
    bool inverse;
    float x, lo, hi;
    float expected;
    float tolerance;
};

const MappingCase mappingCases[] = {
    { "linear passes through",         Scale::Type::linear,          false, 3.5f,              0, 1,      3.5f,     0 },
    { "normalized midpoint",           Scale::Type::normalized,      false, 15.0f,             10, 20,    0.5f,     1e-6f },
    { "normalized inverse",            Scale::Type::normalized,      true,  0.25f,             10, 20,    12.5f,    1e-5f },
    { "dB of 1 is the top",            Scale::Type::dB,              false, 1.0f,              -120, 0,   1.0f,     1e-6f },
    { "dB of 0 is 0",                  Scale::Type::dB,              false, 0.0f,              -120, 0,   0.0f,     0 },
    { "dB below the floor raised",     Scale::Type::dB,              false, 1e-7f,             -120, 0,   0.0f,     0 },
    { "dB has no upper clip",          Scale::Type::dB,              false, 2.0f,              -120, 0,   1.0502f,  1e-3f },
    { "dB of a negative amplitude",    Scale::Type::dB,              false, -1.0f,             -120, 0,   1.0f,     1e-6f },
    { "dB inverse, -60 dB",            Scale::Type::dB,              true,  0.5f,              -120, 0,   1e-3f,    1e-6f },
    { "dBInv forward, -60 dB",        Scale::Type::dBInv,          false, 0.5f,              -120, 0,   1e-3f,    1e-6f },
    { "dBInv inverse passes",         Scale::Type::dBInv,          true,  0.3f,              -120, 0,   0.3f,     0 },
    { "log of 100 Hz",                 Scale::Type::log,             false, 100.0f / 22050,    0, 22050,  0.1866f,  1e-4f },
    { "log of 0",                      Scale::Type::log,             false, 0.0f,              0, 22050,  0.0f,     1e-6f },
    { "log of 1",                      Scale::Type::log,             false, 1.0f,              0, 22050,  1.0f,     1e-6f },
    { "mel of 1 kHz",           Scale::Type::mel,      false, 1000.0f / 22050,   0, 22050,  0.2549f,  1e-4f },
    { "melInv of 0.2549",      Scale::Type::melInv,  false, 0.2548814f,        0, 22050,  1000.0f / 22050, 2e-5f },
    { "melInv inverse passes", Scale::Type::melInv,  true,  0.7f,              0, 22050,  0.7f,     0 },
};

// Types with a forward mapping and its inverse, and a domain of x where the pair is exact.
struct RoundTripCase
{
    Scale::Type type;
    float lo, hi;
    float xMin, xMax;
    bool relative;
};

const RoundTripCase roundTripCases[] = {
    { Scale::Type::normalized,  -3.0f, 7.0f,   -3.0f, 7.0f, false },
    { Scale::Type::dB,          -120.0f, 0.0f, 1e-5f, 1.0f, true },
    { Scale::Type::log,         0.0f, 22050.0f, 0.0f, 1.0f, false },
    { Scale::Type::log,         20.0f, 20000.0f, 0.0f, 1.0f, false },
    { Scale::Type::mel,  50.0f, 16000.0f, 0.0f, 1.0f, false },
};

std::vector<float> sweep (float from, float to, int count)
{
    std::vector<float> v;
    for (int i = 0; i < count; ++i)
        v.push_back (from + (to - from) * (float) i / (float) (count - 1));
    return v;
}

void expectRoundTrip (float x, float back, bool relative, const std::string& what)
{
    const float tol = relative ? 2e-4f * std::abs (x) : 2e-5f;
    EXPECT_NEAR (back, x, tol) << what << " x=" << x;
}
} // namespace

TEST (Scale, MappingExamples)
{
    for (const auto& c : mappingCases)
    {
        const float got = c.inverse ? Scale::applyScaleInv (c.type, c.x, c.lo, c.hi)
                                    : Scale::applyScale (c.type, c.x, c.lo, c.hi);
        EXPECT_NEAR (got, c.expected, c.tolerance) << c.what;
    }
}

TEST (Scale, MelFormulas)
{
    EXPECT_NEAR (MelScale::hzToMel (700.0f), 781.17f, 0.01f);
    EXPECT_NEAR (MelScale::hzToMel (0.0f), 0.0f, 1e-6f);

    for (float f : { 0.0f, 20.0f, 440.0f, 1000.0f, 5000.0f, 22050.0f, 96000.0f })
        EXPECT_NEAR (MelScale::melToHz (MelScale::hzToMel (f)), f, 1e-5f * std::max (1.0f, f)) << f;
}

TEST (Scale, InverseUndoesForwardForEveryInvertibleType)
{
    for (const auto& c : roundTripCases)
    {
        const std::string what = "type " + std::to_string ((int) c.type);
        for (float x : sweep (c.xMin, c.xMax, 101))
        {
            const float y = Scale::applyScale (c.type, x, c.lo, c.hi);
            expectRoundTrip (x, Scale::applyScaleInv (c.type, y, c.lo, c.hi), c.relative, what);
        }
    }
}

TEST (Scale, InvTypesUndoTheirForwardTypes)
{
    const struct { Scale::Type forward, backward; float lo, hi, xMin, xMax; bool relative; } pairs[] = {
        { Scale::Type::mel,  Scale::Type::melInv,  0.0f, 24000.0f, 0.0f, 1.0f, false },
        { Scale::Type::dB,          Scale::Type::dBInv,          -120.0f, 0.0f, 1e-5f, 1.0f, true },
    };

    for (const auto& p : pairs)
        for (float x : sweep (p.xMin, p.xMax, 51))
        {
            const float y = Scale::applyScale (p.forward, x, p.lo, p.hi);
            expectRoundTrip (x, Scale::applyScale (p.backward, y, p.lo, p.hi), p.relative,
                             "forward type " + std::to_string ((int) p.forward));
        }
}

TEST (Scale, VectorFormsMatchScalarForms)
{
    for (int t = (int) Scale::Type::linear; t <= (int) Scale::Type::dBInv; ++t)
    {
        const auto type = (Scale::Type) t;
        const bool isAmplitude = type == Scale::Type::dB;
        const float lo = type == Scale::Type::dB || type == Scale::Type::dBInv ? -120.0f : 0.0f;
        const float hi = type == Scale::Type::dB || type == Scale::Type::dBInv ? 0.0f : 22050.0f;

        const auto input = isAmplitude ? sweep (1e-6f, 2.0f, 64) : sweep (0.0f, 1.0f, 64);

        auto forward = input;
        Scale::applyScaleForEach (type, &forward, lo, hi);
        auto inverse = input;
        Scale::applyScaleInvForEach (type, &inverse, lo, hi);

        for (size_t i = 0; i < input.size(); ++i)
        {
            const float f = Scale::applyScale (type, input[i], lo, hi);
            const float b = Scale::applyScaleInv (type, input[i], lo, hi);
            EXPECT_NEAR (forward[i], f, 2e-5f * std::max (1.0f, std::abs (f))) << "forward type " << t << " x=" << input[i];
            EXPECT_NEAR (inverse[i], b, 2e-5f * std::max (1.0f, std::abs (b))) << "inverse type " << t << " y=" << input[i];
        }
    }
}

TEST (Scale, VectorFormsGiveZerosForACollapsedRange)
{
    for (auto type : { Scale::Type::normalized, Scale::Type::dB, Scale::Type::log, Scale::Type::mel })
    {
        std::vector<float> values { 0.0f, 0.5f, 5.0f, 7.0f };
        Scale::applyScaleForEach (type, &values, 5.0f, 5.0f);
        for (float v : values)
        {
            EXPECT_TRUE (std::isfinite (v)) << "type " << (int) type;
            EXPECT_EQ (v, 0.0f) << "type " << (int) type;
        }
    }
}

TEST (Scale, VectorDbClipsOnlyFromBelow)
{
    std::vector<float> values { 0.0f, -1e-16f, 1e-7f, 1.0f, -1.0f, 2.0f };
    Scale::applyScaleForEach (Scale::Type::dB, &values, -120.0f, 0.0f);
    EXPECT_EQ (values[0], 0.0f);
    EXPECT_EQ (values[1], 0.0f);
    EXPECT_EQ (values[2], 0.0f);
    EXPECT_NEAR (values[3], 1.0f, 1e-6f);
    EXPECT_NEAR (values[4], 1.0f, 1e-6f);
    EXPECT_NEAR (values[5], 1.0502f, 1e-3f);
}

TEST (Scale, FilterBankTypeTables)
{
    const int bankOfType[] = { 0, -1, -1, 1, 2, -1, -1 };
    for (int t = 0; t < 7; ++t)
        EXPECT_EQ ((int) Scale::typeToFilterBankType ((Scale::Type) t), bankOfType[t]) << "type " << t;

    const int typeOfBank[] = { (int) Scale::Type::linear, (int) Scale::Type::log, (int) Scale::Type::mel };
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ ((int) Scale::filterBankTypeToType ((Scale::FilterBankType) b), typeOfBank[b]) << "bank " << b;
        EXPECT_EQ ((int) Scale::typeToFilterBankType (Scale::filterBankTypeToType ((Scale::FilterBankType) b)), b);
    }

    EXPECT_EQ ((int) Scale::filterBankTypeToType ((Scale::FilterBankType) 3), -1);
    EXPECT_EQ ((int) Scale::filterBankTypeToType ((Scale::FilterBankType) -1), -1);
}

TEST (Scale, LinearBankOfSameSizeCopiesWithoutBuildingABank)
{
    Scale scale;
    const std::vector<float> input { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };
    std::vector<float> output { 9.0f };

    scale.applyScaleFilterBank (Scale::FilterBankType::linear, &output, input, 44100.0f, (int) input.size());
    EXPECT_EQ (output, input);
    scale.applyScaleFilterBankInv (Scale::FilterBankType::linear, &output, input, 44100.0f, (int) input.size());
    EXPECT_EQ (output, input);
    EXPECT_EQ (scale.getFilterBank (Scale::FilterBankType::linear), nullptr);

    scale.applyScaleFilterBank (Scale::FilterBankType::linear, &output, input, 44100.0f, 3);
    EXPECT_EQ (output.size(), 3u);
    EXPECT_NE (scale.getFilterBank (Scale::FilterBankType::linear), nullptr);
}

TEST (Scale, EachBankTypeIsCreatedOnceAndKept)
{
    Scale scale;
    const std::vector<float> input (513, 1.0f);
    std::vector<float> output;

    for (int b = 0; b < Scale::numFilterBankTypes; ++b)
        EXPECT_EQ (scale.getFilterBank ((Scale::FilterBankType) b), nullptr);

    scale.applyScaleFilterBank (Scale::FilterBankType::mel, &output, input, 44100.0f, 513);
    const FilterBank* mel = scale.getFilterBank (Scale::FilterBankType::mel);
    ASSERT_NE (mel, nullptr);
    EXPECT_EQ (mel->getType(), Scale::Type::mel);
    EXPECT_EQ (scale.getFilterBank (Scale::FilterBankType::log), nullptr);

    scale.applyScaleFilterBankInv (Scale::FilterBankType::mel, &output, input, 48000.0f, 513);
    EXPECT_EQ (scale.getFilterBank (Scale::FilterBankType::mel), mel);

    scale.applyScaleFilterBank (Scale::FilterBankType::log, &output, input, 44100.0f, 100);
    ASSERT_NE (scale.getFilterBank (Scale::FilterBankType::log), nullptr);
    EXPECT_EQ (scale.getFilterBank (Scale::FilterBankType::log)->getType(), Scale::Type::log);
}

TEST (Scale, MelBankKeepsAFlatSpectrumFlatBothWays)
{
    // A flat spectrum stays flat through a bank whose filters sum to 1: on the mel axis
    // everywhere the filters lie inside the input, and back on linear bins except DC.
    Scale scale;
    const int n = 1025;
    const std::vector<float> flat ((size_t) n, 0.5f);
    std::vector<float> mel, back;

    scale.applyScaleFilterBank (Scale::FilterBankType::mel, &mel, flat, 44100.0f, n);
    ASSERT_EQ ((int) mel.size(), n);
    for (int i = 0; i < n - 8; ++i)
        EXPECT_NEAR (mel[(size_t) i], 0.5f, 1e-4f) << "mel bin " << i;

    scale.applyScaleFilterBankInv (Scale::FilterBankType::mel, &back, flat, 44100.0f, n);
    ASSERT_EQ ((int) back.size(), n);
    EXPECT_EQ (back[0], 0.0f);
    for (int i = 1; i < n - 8; ++i)
        EXPECT_NEAR (back[(size_t) i], 0.5f, 1e-4f) << "linear bin " << i;
}

TEST (Scale, MelResamplingInterpolatesBetweenBins)
{
    MelScale mel;
    const int n = 257;
    const float sampleRate = 44100.0f;
    const float hzPerBin = sampleRate * 0.5f / (float) (n - 1);

    // A spectrum linear in frequency makes linear interpolation exact: step j of the mel
    // axis must read the frequency of that step.
    std::vector<float> ramp ((size_t) n), onMel, back;
    for (int i = 0; i < n; ++i)
        ramp[(size_t) i] = (float) i * hzPerBin;

    mel.hzToMel (&onMel, ramp, sampleRate);
    ASSERT_EQ ((int) onMel.size(), n);
    const float melTop = MelScale::hzToMel (sampleRate * 0.5f);
    for (int j = 0; j < n; j += 16)
        EXPECT_NEAR (onMel[(size_t) j], MelScale::melToHz (melTop * (float) j / (float) (n - 1)), 0.05f) << "step " << j;

    mel.melToHz (&back, onMel, sampleRate);
    for (int i = 1; i < n - 1; ++i)
        EXPECT_NEAR (back[(size_t) i], ramp[(size_t) i], 0.5f + 1e-3f * ramp[(size_t) i]) << "bin " << i;

    mel.hzToMel (&onMel, ramp, 0.0f);
    EXPECT_EQ (onMel, std::vector<float> ((size_t) n, 0.0f));
}

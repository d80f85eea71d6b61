// The one-pole parameter smoother and the gain ramp that steps it per sample.

#include "dsp/BufferMath.h"
#include "dsp/ParamSmoother.h"

#include "tests/dsp/FloatChecks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vk;

using vktest::Floats;
using vktest::expectFloatsNear;

TEST (ParamSmoother, CoefficientsAndRamp)
{
    ParamSmoother wetFreq (20.0f, 0.546875f, 44100.0f);
    EXPECT_NEAR (wetFreq.getA(), 0.77064514f, 1e-7f);
    EXPECT_NEAR (wetFreq.getB(), 0.22935486f, 1e-7f);
    EXPECT_EQ (wetFreq.getCurrentValue(), 20.0f);
    EXPECT_EQ (wetFreq.getTargetValue(), 20.0f);

    wetFreq.setTargetValue (120.0f);
    const float a = wetFreq.getA();
    EXPECT_FLOAT_EQ (wetFreq.nextValue(), a * 20.0f + (1.0f - a) * 120.0f);
    for (int i = 0; i < 200; ++i)
        wetFreq.nextValue();
    EXPECT_NEAR (wetFreq.getCurrentValue(), 120.0f, 1e-3f);

    wetFreq.setSampleRate (48000.0f);
    wetFreq.setCurrentAndTargetValue (5.0f);
    EXPECT_EQ (wetFreq.getCurrentValue(), 5.0f);
    EXPECT_EQ (wetFreq.getTargetValue(), 5.0f);
    EXPECT_NEAR (wetFreq.getA(), std::exp (-2.0 * M_PI / (0.000546875 * 48000.0)), 1e-7);

    ParamSmoother frozen (1.0f, 140.0f, 0.0f); // no rate: jumps instead of dividing by zero
    frozen.setTargetValue (2.0f);
    EXPECT_EQ (frozen.nextValue(), 2.0f);
}

// applyGain steps the smoother once per sample, and consecutive blocks continue one ramp.
TEST (ParamSmoother, ApplyGainRampsAcrossBlocks)
{
    ParamSmoother oneBlock (1.0f, 140.0f, 44100.0f);
    ParamSmoother twoBlocks (1.0f, 140.0f, 44100.0f);
    ParamSmoother reference (1.0f, 140.0f, 44100.0f);
    for (auto* s : { &oneBlock, &twoBlocks, &reference })
        s->setTargetValue (0.25f);

    const Floats input (100, 2.0f);
    Floats whole (100), first (60), second (40);
    BufferMath::applyGain (input, whole, &oneBlock);
    BufferMath::applyGain (Floats (60, 2.0f), first, &twoBlocks);
    BufferMath::applyGain (Floats (40, 2.0f), second, &twoBlocks);

    for (size_t i = 0; i < input.size(); ++i)
    {
        const float expected = 2.0f * reference.nextValue();
        EXPECT_FLOAT_EQ (whole[i], expected) << "sample " << i;
        EXPECT_FLOAT_EQ (i < 60 ? first[i] : second[i - 60], expected) << "sample " << i;
    }
    EXPECT_EQ (oneBlock.getCurrentValue(), twoBlocks.getCurrentValue());
    EXPECT_LT (whole.back(), whole.front());

    Floats inPlace { 1.0f, 1.0f };
    BufferMath::applyGain (inPlace, inPlace, nullptr);
    expectFloatsNear (inPlace, { 1.0f, 1.0f }, 0.0f);
}

// Scales and filter banks on the audio thread: once a bank is built for a combination of
// input length, sample rate and output size, resampling allocates nothing.

#include "dsp/FilterBank.h"
#include "dsp/Scale.h"

#include "tests/common/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vk;

TEST (Scale, CounterSeesAllocations)
{
    EXPECT_GT (vktest::countAllocationsOf ([] { std::vector<float> v (100); v[3] = 1.0f; }), 0);
}

TEST (Scale, SameSettingsReuseTheBank)
{
    FilterBank bank (Scale::Type::mel);
    const std::vector<float> input (1025, 0.5f);
    std::vector<float> out;

    EXPECT_GT (vktest::countAllocationsOf ([&] { bank.hzToTarget (&out, input, 44100.0f, 1025); }), 0) << "first build";
    EXPECT_GT (vktest::countAllocationsOf ([&] { bank.hzToTarget (&out, input, 48000.0f, 1025); }), 0) << "rebuild at 48 kHz";
    EXPECT_EQ (vktest::countAllocationsOf ([&] { bank.hzToTarget (&out, input, 48000.0f, 1025); }), 0) << "same settings";

    bank.targetToHz (&out, input, 48000.0f, 1025);
    EXPECT_EQ (vktest::countAllocationsOf ([&] { bank.targetToHz (&out, input, 48000.0f, 1025); }), 0);
}

TEST (Scale, TrackerStyleFrameAllocatesNothingOnceSettled)
{
    // What the partial tracker does every frame: dB scale, mel bank, and back.
    Scale scale;
    std::vector<float> magns (1025), mel, back;
    for (size_t i = 0; i < magns.size(); ++i)
        magns[i] = 1e-3f * (float) (i % 17);

    std::vector<float> values;
    const auto bankType = Scale::typeToFilterBankType (Scale::Type::mel);
    auto frame = [&]
    {
        values = magns;
        Scale::applyScaleForEach (Scale::Type::dB, &values, -120.0f, 0.0f);
        scale.applyScaleFilterBank (bankType, &mel, values, 44100.0f, 1025);
        scale.applyScaleFilterBankInv (bankType, &back, mel, 44100.0f, 1025);
        Scale::applyScaleForEach (Scale::Type::dBInv, &back, -120.0f, 0.0f);
    };

    frame(); // builds both banks and sizes every vector
    EXPECT_EQ (vktest::countAllocationsOf ([&] { for (int i = 0; i < 10; ++i) frame(); }), 0);
}

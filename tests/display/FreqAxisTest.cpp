#include "AxisChecks.h"

#include "display/Axis.h"
#include "display/FreqAxis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vk;
using namespace AxisChecks;

TEST (FreqAxis, FullTableKeepsLabelsUpToNyquist)
{
    struct Case
    {
        float sampleRate;
        int bufferSize;
        std::vector<std::string> kept;
        std::vector<std::string> emptied;
    };
    const Case cases[] = {
        { 44100.0f, 2048, { "100Hz", "500Hz", "1kHz", "2kHz", "5kHz", "10kHz", "20kHz" }, { "40kHz", "80kHz", "100kHz", "200kHz" } },
        { 48000.0f, 2048, { "20kHz" }, { "40kHz" } },
        { 96000.0f, 4096, { "20kHz", "40kHz" }, { "80kHz" } },
        { 192000.0f, 8192, { "40kHz", "80kHz" }, { "100kHz", "200kHz" } },
    };

    for (const auto& c : cases)
    {
        Axis axis;
        FreqAxis freq (true, Scale::Type::log);
        freq.init (&axis, c.bufferSize, c.sampleRate);

        ASSERT_EQ (axis.entries.size(), 39u);
        EXPECT_FLOAT_EQ (axis.maxValue, c.sampleRate * 0.5f);
        for (const auto& label : c.kept)
            EXPECT_NE (findLabel (axis, label), nullptr) << label << " at " << c.sampleRate;
        for (const auto& label : c.emptied)
            EXPECT_EQ (findLabel (axis, label), nullptr) << label << " at " << c.sampleRate;

        const auto* tenK = findLabel (axis, "10kHz");
        ASSERT_NE (tenK, nullptr);
        EXPECT_NEAR (tenK->position, Scale::applyScale (Scale::Type::log, 10000.0f / (c.sampleRate * 0.5f), 0.0f, c.sampleRate * 0.5f), 1e-5f);
    }
}

TEST (FreqAxis, GridLinesBeyondNyquistLieOutsideTheView)
{
    Axis axis;
    FreqAxis freq (true, Scale::Type::log);
    freq.init (&axis, 2048, 44100.0f);

    EXPECT_EQ (axis.entries[29].text, ""); // 30 kHz: line only
    EXPECT_GT (axis.entries[29].position, 1.0f);
    EXPECT_LT (axis.entries[28].position, 1.0f); // 20 kHz
    expectColour (axis.lineColor, { 48, 48, 48, 255 });
}

TEST (FreqAxis, HiddenLinesAreTransparent)
{
    Axis axis;
    FreqAxis freq (false, Scale::Type::log);
    freq.init (&axis, 2048, 44100.0f);
    expectColour (axis.lineColor, { 48, 48, 48, 0 });
}

TEST (FreqAxis, ZoomLimitPicksATableForTheScale)
{
    struct Case
    {
        Scale::Type scale;
        float maxFreq;
        size_t numEntries;
        std::string firstLabel;
        std::string lastLabel;
    };
    const Case cases[] = {
        { Scale::Type::linear, 6.0f, 14, "0.5Hz", "6.0Hz" },
        { Scale::Type::linear, 13.0f, 14, "1Hz", "12Hz" },
        { Scale::Type::linear, 20.0f, 15, "2Hz", "26Hz" },
        { Scale::Type::linear, 50.0f, 12, "5Hz", "50Hz" },
        { Scale::Type::linear, 100.0f, 12, "10Hz", "100Hz" },
        { Scale::Type::linear, 250.0f, 15, "20Hz", "260Hz" },
        { Scale::Type::linear, 500.0f, 12, "50Hz", "500Hz" },
        { Scale::Type::linear, 1000.0f, 12, "100Hz", "1kHz" },
        { Scale::Type::log, 25.0f, 11, "1Hz", "25Hz" },
        { Scale::Type::mel, 60.0f, 12, "1Hz", "50Hz" },
    };

    for (const auto& c : cases)
    {
        Axis axis;
        FreqAxis freq (true, c.scale);
        freq.init (&axis, 2048, 44100.0f);
        freq.setMaxFreq (c.maxFreq);

        ASSERT_EQ (axis.entries.size(), c.numEntries) << c.maxFreq;
        EXPECT_EQ (axis.entries.front().text, "");
        EXPECT_EQ (axis.entries[1].text, c.firstLabel);
        EXPECT_EQ (axis.entries[c.numEntries - 2].text, c.lastLabel);
        EXPECT_EQ (axis.entries.back().text, "");
        EXPECT_FLOAT_EQ (axis.maxValue, c.maxFreq);
        EXPECT_FLOAT_EQ (freq.getMaxFreq(), c.maxFreq);
    }
}

TEST (FreqAxis, ZoomOnALinearAxisUsesLinearPositions)
{
    Axis axis;
    FreqAxis freq (true, Scale::Type::linear);
    freq.init (&axis, 2048, 44100.0f);
    freq.setMaxFreq (100.0f);

    const auto* fifty = findLabel (axis, "50Hz");
    ASSERT_NE (fifty, nullptr);
    EXPECT_NEAR (fifty->position, 0.5f, 1e-6f);

    // Beyond the last table the graduations stay, with the new range.
    const auto before = labelsOf (axis);
    freq.setMaxFreq (2000.0f);
    EXPECT_EQ (labelsOf (axis), before);
    EXPECT_FLOAT_EQ (axis.maxValue, 2000.0f);
}

TEST (FreqAxis, ScaleChangeIsPassedOnAndRedrawn)
{
    Axis axis;
    FreqAxis freq (true, Scale::Type::linear);
    freq.init (&axis, 2048, 44100.0f);
    const auto linearPos = findLabel (axis, "1kHz")->position;

    freq.setScale (Scale::Type::log);
    EXPECT_EQ (axis.scaleType, Scale::Type::log);
    EXPECT_GT (findLabel (axis, "1kHz")->position, linearPos);
}

TEST (FreqAxis, ResetFollowsTheSampleRate)
{
    Axis axis;
    FreqAxis freq (true, Scale::Type::log);
    freq.init (&axis, 2048, 44100.0f);
    EXPECT_EQ (findLabel (axis, "40kHz"), nullptr);

    freq.reset (4096, 96000.0f);
    EXPECT_FLOAT_EQ (axis.maxValue, 48000.0f);
    EXPECT_NE (findLabel (axis, "40kHz"), nullptr);
}

TEST (FreqAxis, BinRangeOfAnAnalysis)
{
    float minFreq = 0, maxFreq = 0;
    FreqAxis::getMinMaxFreqAxisValues (&minFreq, &maxFreq, 2048, 44100.0f);
    EXPECT_NEAR (minFreq, 21.533203f, 1e-4f);
    EXPECT_NEAR (maxFreq, 22050.0f, 1e-2f);

    FreqAxis::getMinMaxFreqAxisValues (&minFreq, &maxFreq, 0, 44100.0f);
    EXPECT_EQ (minFreq, 0.0f);
}

TEST (FreqAxis, CallerTablesAreBoundedByTheirRange)
{
    Axis axis;
    FreqAxis freq (true, Scale::Type::linear);
    freq.init (&axis, 2048, 1000.0f);

    const float freqs[] = { 50, 100, 400, 600 };
    const char* labels[] = { "a", "b", "c", "d" };
    freq.updateAxis (4, freqs, labels, 60.0f, 500.0f);
    EXPECT_EQ (labelsOf (axis), (std::vector<std::string> { "", "b", "c", "" }));
    EXPECT_NEAR (axis.entries[1].position, 0.2f, 1e-6f);
}

TEST (FreqAxis, WithoutAnAxisNothingHappens)
{
    FreqAxis freq (true, Scale::Type::log);
    freq.update();
    freq.reset (2048, 48000.0f);
    freq.setMaxFreq (100.0f);
    SUCCEED();
}

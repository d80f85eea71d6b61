#include "display/AmpAxis.h"
#include "display/Axis.h"
#include "display/FreqAxis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vk;

namespace
{
std::vector<std::string> labelsOf (const Axis& axis)
{
    std::vector<std::string> labels;
    for (const auto& e : axis.entries)
        labels.push_back (e.text);
    return labels;
}

const Axis::Data* findLabel (const Axis& axis, const std::string& text)
{
    for (const auto& e : axis.entries)
        if (e.text == text)
            return &e;
    return nullptr;
}

void expectColour (const int actual[4], std::initializer_list<int> expected)
{
    int i = 0;
    for (auto c : expected)
        EXPECT_EQ (actual[i++], c) << "component " << i - 1;
}
} // namespace

//==============================================================================
// Axis

TEST (Axis, LinearPositionsNormaliseTheValues)
{
    Axis axis;
    const int line[4] = { 1, 2, 3, 4 };
    const int label[4] = { 5, 6, 7, 8 };
    axis.initVAxis (Scale::LINEAR, -119.0f, 10.0f, line, label, 1.25f, 0.5f, 0.25f);

    const char* data[][2] = { { "-119", "a" }, { "-54.5", "" }, { "10", "c" }, { "40", "d" } };
    axis.setData (data, 4);

    ASSERT_EQ (axis.entries.size(), 4u);
    EXPECT_NEAR (axis.entries[0].position, 0.0f, 1e-6f);
    EXPECT_NEAR (axis.entries[1].position, 0.5f, 1e-6f);
    EXPECT_NEAR (axis.entries[2].position, 1.0f, 1e-6f);
    EXPECT_NEAR (axis.entries[3].position, 159.0f / 129.0f, 1e-6f); // beyond the top: not clamped
    EXPECT_EQ (labelsOf (axis), (std::vector<std::string> { "a", "", "c", "d" }));
    expectColour (axis.lineColor, { 1, 2, 3, 4 });
    expectColour (axis.labelColor, { 5, 6, 7, 8 });
    EXPECT_FLOAT_EQ (axis.offsetX, 0.5f);
    EXPECT_FLOAT_EQ (axis.offsetY, 0.25f);
}

TEST (Axis, LogPositionsFollowTheFrequencyScale)
{
    Axis axis;
    const int c[4] = {};
    axis.initHAxis (Scale::LOG, 0.0f, 22050.0f, c, c, 1.0f, 0.0f);
    const char* data[][2] = { { "100", "100Hz" }, { "1000", "1kHz" }, { "22050", "" } };
    axis.setData (data, 3);

    EXPECT_NEAR (axis.entries[0].position, 0.1866f, 1e-4f);
    EXPECT_NEAR (axis.entries[1].position, Scale::applyScale (Scale::LOG, 1000.0f / 22050.0f, 0.0f, 22050.0f), 1e-6f);
    EXPECT_NEAR (axis.entries[2].position, 1.0f, 1e-5f);
}

TEST (Axis, CollapsedRangePutsEverythingAtTheStart)
{
    Axis axis;
    const int c[4] = {};
    axis.initVAxis (Scale::LINEAR, 5.0f, 5.0f, c, c, 1.0f, 0.0f, 0.0f);
    const char* data[][2] = { { "0", "x" }, { "10", "y" } };
    axis.setData (data, 2);
    for (const auto& e : axis.entries)
        EXPECT_EQ (e.position, 0.0f);
}

TEST (Axis, RangeChangesWaitForTheNextData)
{
    Axis axis;
    const int c[4] = {};
    axis.initVAxis (Scale::LINEAR, 0.0f, 10.0f, c, c, 1.0f, 0.0f, 0.0f);
    const char* data[][2] = { { "5", "" } };
    axis.setData (data, 1);

    axis.setMinMaxValues (0.0f, 20.0f);
    EXPECT_FLOAT_EQ (axis.entries[0].position, 0.5f);
    axis.setData (data, 1);
    EXPECT_FLOAT_EQ (axis.entries[0].position, 0.25f);
}

//==============================================================================
// AmpAxis

TEST (AmpAxis, TwentyDecibelGradationsOnTheDisplayRange)
{
    Axis axis;
    AmpAxis amp (true, AmpAxis::DENSITY_20DB);
    amp.init (&axis, -119.0f, 10.0f);

    EXPECT_EQ (labelsOf (axis), (std::vector<std::string> { " ", " ", " ", "-100dB", "-80dB", "-60dB", "-40dB",
                                                            "-20dB", "0dB", " ", " " }));
    for (size_t i = 0; i < axis.entries.size(); ++i)
    {
        const auto dB = -160.0f + 20.0f * (float) i;
        EXPECT_NEAR (axis.entries[i].position, (dB + 119.0f) / 129.0f, 1e-5f) << dB << " dB";
    }
    // Lines below the range fall outside the view.
    EXPECT_LT (axis.entries[1].position, 0.0f);
    EXPECT_LT (axis.entries[2].position, 0.0f);

    expectColour (axis.lineColor, { 48, 48, 48, 255 });
    expectColour (axis.labelColor, { 255, 255, 255, 255 });
    EXPECT_FLOAT_EQ (axis.lineWidth, 1.25f);
    EXPECT_FLOAT_EQ (axis.offsetX, 0.00862069f);
    EXPECT_FLOAT_EQ (axis.offsetY, 0.0f);
    EXPECT_EQ (axis.scaleType, Scale::LINEAR);
}

TEST (AmpAxis, TenDecibelDensityAndReset)
{
    Axis axis;
    AmpAxis amp (false, AmpAxis::DENSITY_10DB);
    amp.init (&axis, -60.0f, 0.0f);

    ASSERT_EQ (axis.entries.size(), 21u);
    EXPECT_EQ (axis.entries[10].text, "-60dB");
    EXPECT_EQ (axis.entries[9].text, " ");
    EXPECT_EQ (axis.entries[16].text, "0dB");
    EXPECT_EQ (axis.entries[17].text, " ");

    amp.reset (-120.0f, 20.0f);
    EXPECT_EQ (axis.entries[4].text, "-120dB");
    EXPECT_EQ (axis.entries[18].text, "20dB");
    EXPECT_NEAR (axis.entries[4].position, 0.0f, 1e-6f);
    EXPECT_NEAR (axis.entries[18].position, 1.0f, 1e-6f);
}

TEST (AmpAxis, WithoutAnAxisNothingHappens)
{
    AmpAxis amp (true, AmpAxis::DENSITY_20DB);
    amp.update();
    amp.reset (-100.0f, 0.0f);
    SUCCEED();
}

//==============================================================================
// FreqAxis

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
        FreqAxis freq (true, Scale::LOG);
        freq.init (&axis, c.bufferSize, c.sampleRate);

        ASSERT_EQ (axis.entries.size(), 39u);
        EXPECT_FLOAT_EQ (axis.maxValue, c.sampleRate * 0.5f);
        for (const auto& label : c.kept)
            EXPECT_NE (findLabel (axis, label), nullptr) << label << " at " << c.sampleRate;
        for (const auto& label : c.emptied)
            EXPECT_EQ (findLabel (axis, label), nullptr) << label << " at " << c.sampleRate;

        const auto* tenK = findLabel (axis, "10kHz");
        ASSERT_NE (tenK, nullptr);
        EXPECT_NEAR (tenK->position, Scale::applyScale (Scale::LOG, 10000.0f / (c.sampleRate * 0.5f), 0.0f, c.sampleRate * 0.5f), 1e-5f);
    }
}

TEST (FreqAxis, GridLinesBeyondNyquistLieOutsideTheView)
{
    Axis axis;
    FreqAxis freq (true, Scale::LOG);
    freq.init (&axis, 2048, 44100.0f);

    EXPECT_EQ (axis.entries[29].text, ""); // 30 kHz: line only
    EXPECT_GT (axis.entries[29].position, 1.0f);
    EXPECT_LT (axis.entries[28].position, 1.0f); // 20 kHz
    expectColour (axis.lineColor, { 48, 48, 48, 255 });
}

TEST (FreqAxis, HiddenLinesAreTransparent)
{
    Axis axis;
    FreqAxis freq (false, Scale::LOG);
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
        { Scale::LINEAR, 6.0f, 14, "0.5Hz", "6.0Hz" },
        { Scale::LINEAR, 13.0f, 14, "1Hz", "12Hz" },
        { Scale::LINEAR, 20.0f, 15, "2Hz", "26Hz" },
        { Scale::LINEAR, 50.0f, 12, "5Hz", "50Hz" },
        { Scale::LINEAR, 100.0f, 12, "10Hz", "100Hz" },
        { Scale::LINEAR, 250.0f, 15, "20Hz", "260Hz" },
        { Scale::LINEAR, 500.0f, 12, "50Hz", "500Hz" },
        { Scale::LINEAR, 1000.0f, 12, "100Hz", "1kHz" },
        { Scale::LOG, 25.0f, 11, "1Hz", "25Hz" },
        { Scale::MEL_FILTER, 60.0f, 12, "1Hz", "50Hz" },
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
    FreqAxis freq (true, Scale::LINEAR);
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
    FreqAxis freq (true, Scale::LINEAR);
    freq.init (&axis, 2048, 44100.0f);
    const auto linearPos = findLabel (axis, "1kHz")->position;

    freq.setScale (Scale::LOG);
    EXPECT_EQ (axis.scaleType, Scale::LOG);
    EXPECT_GT (findLabel (axis, "1kHz")->position, linearPos);
}

TEST (FreqAxis, ResetFollowsTheSampleRate)
{
    Axis axis;
    FreqAxis freq (true, Scale::LOG);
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
    FreqAxis freq (true, Scale::LINEAR);
    freq.init (&axis, 2048, 1000.0f);

    const float freqs[] = { 50, 100, 400, 600 };
    const char* labels[] = { "a", "b", "c", "d" };
    freq.updateAxis (4, freqs, labels, 60.0f, 500.0f);
    EXPECT_EQ (labelsOf (axis), (std::vector<std::string> { "", "b", "c", "" }));
    EXPECT_NEAR (axis.entries[1].position, 0.2f, 1e-6f);
}

TEST (FreqAxis, WithoutAnAxisNothingHappens)
{
    FreqAxis freq (true, Scale::LOG);
    freq.update();
    freq.reset (2048, 48000.0f);
    freq.setMaxFreq (100.0f);
    SUCCEED();
}

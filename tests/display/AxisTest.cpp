#include "AxisChecks.h"

#include "display/Axis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vk;
using namespace AxisChecks;

TEST (Axis, LinearPositionsNormaliseTheValues)
{
    Axis axis;
    const int line[4] = { 1, 2, 3, 4 };
    const int label[4] = { 5, 6, 7, 8 };
    axis.initVAxis (Scale::Type::linear, -119.0f, 10.0f, line, label, 1.25f, 0.5f, 0.25f);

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
    axis.initHAxis (Scale::Type::log, 0.0f, 22050.0f, c, c, 1.0f, 0.0f);
    const char* data[][2] = { { "100", "100Hz" }, { "1000", "1kHz" }, { "22050", "" } };
    axis.setData (data, 3);

    EXPECT_NEAR (axis.entries[0].position, 0.1866f, 1e-4f);
    EXPECT_NEAR (axis.entries[1].position, Scale::applyScale (Scale::Type::log, 1000.0f / 22050.0f, 0.0f, 22050.0f), 1e-6f);
    EXPECT_NEAR (axis.entries[2].position, 1.0f, 1e-5f);
}

TEST (Axis, CollapsedRangePutsEverythingAtTheStart)
{
    Axis axis;
    const int c[4] = {};
    axis.initVAxis (Scale::Type::linear, 5.0f, 5.0f, c, c, 1.0f, 0.0f, 0.0f);
    const char* data[][2] = { { "0", "x" }, { "10", "y" } };
    axis.setData (data, 2);
    for (const auto& e : axis.entries)
        EXPECT_EQ (e.position, 0.0f);
}

TEST (Axis, RangeChangesWaitForTheNextData)
{
    Axis axis;
    const int c[4] = {};
    axis.initVAxis (Scale::Type::linear, 0.0f, 10.0f, c, c, 1.0f, 0.0f, 0.0f);
    const char* data[][2] = { { "5", "" } };
    axis.setData (data, 1);

    axis.setMinMaxValues (0.0f, 20.0f);
    EXPECT_FLOAT_EQ (axis.entries[0].position, 0.5f);
    axis.setData (data, 1);
    EXPECT_FLOAT_EQ (axis.entries[0].position, 0.25f);
}

#include "AxisChecks.h"

#include "display/AmpAxis.h"
#include "display/Axis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vk;
using namespace AxisChecks;

TEST (AmpAxis, TwentyDecibelGradationsOnTheDisplayRange)
{
    Axis axis;
    AmpAxis amp (true, AmpAxis::Density::every20dB);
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
    EXPECT_EQ (axis.scaleType, Scale::Type::linear);
}

TEST (AmpAxis, TenDecibelDensityAndReset)
{
    Axis axis;
    AmpAxis amp (false, AmpAxis::Density::every10dB);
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
    AmpAxis amp (true, AmpAxis::Density::every20dB);
    amp.update();
    amp.reset (-100.0f, 0.0f);
    SUCCEED();
}

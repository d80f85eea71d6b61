#include "display/Curve.h"
#include "display/SpectrumView.h"

#include <gtest/gtest.h>

using namespace vk;

TEST (SpectrumView, CurvesFollowTheViewSize)
{
    SpectrumView view;
    Curve a (4), b (4);
    view.addCurve (&a);
    EXPECT_FLOAT_EQ (a.viewWidth, 256.0f);

    view.setViewSize (300, 100);
    view.addCurve (&b);
    EXPECT_FLOAT_EQ (a.viewWidth, 300.0f);
    EXPECT_FLOAT_EQ (b.viewHeight, 100.0f);

    int w = 0, h = 0;
    view.getViewSize (&w, &h);
    EXPECT_EQ (w, 300);
    EXPECT_EQ (h, 100);
    ASSERT_EQ (view.getCurves().size(), 2u);
    EXPECT_EQ (view.getCurves()[1], &b);
}

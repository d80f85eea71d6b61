// The scalar Kalman estimator that smooths a track's frequency.

#include "separation/tracker/KalmanFilter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vk;

TEST (KalmanFilter, UpdateFollowsTheScalarRecursion)
{
    KalmanFilter k (0.01f, 0.01f, 5.0f);
    k.initEstimate (0.2f);

    // Gain 0.5, estimate halfway, error (0.5 · 0.01) + |0.2 - 0.25| · 5.
    EXPECT_FLOAT_EQ (k.updateEstimate (0.3f), 0.25f);
    EXPECT_FLOAT_EQ (k.getKalmanGain(), 0.5f);
    EXPECT_NEAR (k.getEstimateError(), 0.005f + 0.25f, 1e-6f);

    // The grown error now trusts the measurement much more.
    const float gain = 0.255f / (0.255f + 0.01f);
    EXPECT_NEAR (k.updateEstimate (0.3f), 0.25f + gain * 0.05f, 1e-6f);
    EXPECT_NEAR (k.getKalmanGain(), gain, 1e-6f);

    // A repeated measurement converges on it.
    for (int i = 0; i < 50; ++i)
        k.updateEstimate (0.3f);
    EXPECT_NEAR (k.updateEstimate (0.3f), 0.3f, 1e-6f);
}


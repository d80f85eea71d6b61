#pragma once

// Element-wise comparison of float vectors, shared by the buffer, decibel and spectrum tests.

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace vktest
{
using Complex = std::complex<float>;
using Floats = std::vector<float>;

inline void expectFloatsNear (const Floats& actual, const Floats& expected, float tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "index " << i;
}
} // namespace vktest

// Element-wise buffer arithmetic, reductions and missing values.

#include "dsp/BufferMath.h"

#include "tests/dsp/FloatChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

using namespace vk;

using vktest::Complex;
using vktest::Floats;
using vktest::expectFloatsNear;

TEST (BufferMath, FillAndInsert)
{
    Floats v { 1, 2, 3, 4 };
    BufferMath::fillZero (&v, 2);
    expectFloatsNear (v, { 0, 0, 3, 4 }, 0.0f);
    BufferMath::fillZero (&v, 100);
    expectFloatsNear (v, { 0, 0, 0, 0 }, 0.0f);
    v = { 8, 9 };
    BufferMath::insertValues (&v, 1, 2, -1.0f);
    expectFloatsNear (v, { 8, -1, -1, 9 }, 0.0f);

    std::vector<int> ints { 1, 2 };
    BufferMath::fillZero (&ints);
    EXPECT_EQ (ints, (std::vector<int> { 0, 0 }));
    std::vector<Complex> bins { { 1, 2 } };
    BufferMath::fillZero (&bins);
    EXPECT_EQ (bins[0], Complex (0, 0));
}

TEST (BufferMath, ElementWise)
{
    Floats a { 1, 2, 3 };
    BufferMath::addBuffers (&a, Floats { 1, 1, 1 });
    BufferMath::subtractBuffers (&a, Floats { 0, 1, 2 });
    BufferMath::multBuffers (&a, Floats { 2, 3, 4 });
    expectFloatsNear (a, { 4, 6, 8 }, 0.0f);
    BufferMath::multValue (&a, 0.5f);
    expectFloatsNear (a, { 2, 3, 4 }, 0.0f);

    // The sum covers the shortest operand; the rest of the output is left alone.
    Floats sum { 9, 9, 9, 9 };
    BufferMath::addBuffers (sum, Floats { 1, 2, 3 }, Floats { 10, 20 });
    expectFloatsNear (sum, { 11, 22, 9, 9 }, 0.0f);

    // A second operand shorter than the first shortens the pass rather than reading past it.
    Floats longer { 1, 1, 1 };
    BufferMath::addBuffers (&longer, Floats { 1 });
    expectFloatsNear (longer, { 2, 1, 1 }, 0.0f);

    Floats c { -2, 0.5f, 3 };
    BufferMath::clipMin (&c, 0.0f);
    expectFloatsNear (c, { 0, 0.5f, 3 }, 0.0f);
}

TEST (BufferMath, ComplexSpectra)
{
    std::vector<Complex> s { { 3, 4 }, { 1, -2 } };
    BufferMath::multBuffers (&s, Floats { 0.5f, 2.0f });
    EXPECT_EQ (s[0], Complex (1.5f, 2.0f));
    EXPECT_EQ (s[1], Complex (2.0f, -4.0f));

    BufferMath::multBuffers (&s, std::vector<Complex> { { 0, 1 }, { 1, 1 } });
    EXPECT_EQ (s[0], Complex (-2.0f, 1.5f));
    EXPECT_EQ (s[1], Complex (6.0f, -2.0f));

    BufferMath::addBuffers (&s, std::vector<Complex> { { 1, 1 }, { 1, 1 } });
    BufferMath::subtractBuffers (&s, std::vector<Complex> { { 0, 2 }, { 3, 0 } });
    EXPECT_EQ (s[0], Complex (-1.0f, 0.5f));
    EXPECT_EQ (s[1], Complex (4.0f, -1.0f));

    BufferMath::multValue (&s, 2.0f);
    EXPECT_EQ (s[1], Complex (8.0f, -2.0f));
}

TEST (BufferMath, SumMaxAndMaxIndex)
{
    const Floats empty;
    EXPECT_EQ (BufferMath::computeSum (empty), 0.0f);
    EXPECT_EQ (BufferMath::computeMax (empty), 0.0f);

    const Floats v { 1, -3, 3, 2 };
    EXPECT_EQ (BufferMath::computeSum (v), 3.0f);
    EXPECT_EQ (BufferMath::computeMax (v), 3.0f);

    const Floats peaks { 1, 3, 3, 2 };
    const struct { int first, last, expected; } cases[] = {
        { 0, 10, 1 }, { 3, 2, -1 }, { 2, 3, 2 }, { 3, 3, 3 }, { 0, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BufferMath::findMaxIndex (peaks, c.first, c.last), c.expected) << c.first << ".." << c.last;

    EXPECT_EQ (BufferMath::findMaxIndex (Floats { -2e15f, -1e15f }, 0, 1), -1);
    EXPECT_EQ (BufferMath::findMaxIndex (empty, 0, 5), -1);
}

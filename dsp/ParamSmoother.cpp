#include "dsp/ParamSmoother.h"

#include <cmath>

namespace vk
{
ParamSmoother::ParamSmoother (float startValue, float smoothTimeMsIn, float sampleRateIn)
    : smoothTimeMs (smoothTimeMsIn),
      sampleRate (sampleRateIn),
      currentValue (startValue),
      targetValue (startValue)
{
    computeCoeffs();
}

void ParamSmoother::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;
    computeCoeffs();
}

void ParamSmoother::computeCoeffs()
{
    constexpr double twoPi = 6.283185307179586;
    const double samplesPerTime = 0.001 * (double) smoothTimeMs * (double) sampleRate;

    // A zero or negative time or rate has no meaningful ramp: jump straight to the target.
    if (! (samplesPerTime > 0.0))
    {
        a = 0.0f;
        b = 1.0f;
        return;
    }

    a = (float) std::exp (-twoPi / samplesPerTime);
    b = 1.0f - a;
}
} // namespace vk

#pragma once

#include <algorithm>
#include <cstring>

namespace vk
{
// One-pole smoother of a parameter value, stepped per sample or per block.
class ParamSmoother
{
public:
    ParamSmoother (float startValue, float smoothTimeMs, float sampleRate);

    void setTargetValue (float v) { targetValue = v; }
    float getTargetValue() const { return targetValue; }
    float getCurrentValue() const { return currentValue; }

    // Advances one step and returns the new current value.
    float nextValue() noexcept
    {
        currentValue = a * currentValue + b * targetValue;
        return currentValue;
    }

    // n steps, their values into dest. A step that returns its own input has reached the fixed
    // point: every later step gives the same bits, so the rest is filled without stepping.
    void nextValues (float* dest, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float previous = currentValue;
            dest[i] = nextValue();
            if (std::memcmp (&dest[i], &previous, sizeof (float)) == 0)
            {
                std::fill (dest + i + 1, dest + n, dest[i]);
                return;
            }
        }
    }

    // n steps without their values, stopping where nextValues would fill.
    void skip (int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float previous = currentValue;
            nextValue();
            if (std::memcmp (&currentValue, &previous, sizeof (float)) == 0)
                return;
        }
    }

    // Stores the rate at which nextValue is called and recomputes the pole; the values stay.
    void setSampleRate (float sampleRate);

    // Jumps: current and target both take the value.
    void setCurrentAndTargetValue (float value) { currentValue = targetValue = value; }

    float getA() const { return a; }
    float getB() const { return b; }

private:
    void computeCoeffs();

    float smoothTimeMs;
    float sampleRate;
    float a = 0.0f;
    float b = 1.0f;
    float currentValue;
    float targetValue;
};
} // namespace vk

#pragma once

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

    // n steps, their values into dest.
    void nextValues (float* dest, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            dest[i] = nextValue();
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

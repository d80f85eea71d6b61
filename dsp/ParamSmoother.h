#pragma once

// One-pole smoother of a parameter value, stepped per sample or per block.
class ParamSmoother
{
public:
    ParamSmoother (float startValue, float smoothTimeMs, float sampleRate);
    virtual ~ParamSmoother() = default;

    void setTargetValue (float v) { targetValue = v; }
    float getTargetValue() const { return targetValue; }
    float getCurrentValue() const { return currentValue; }

    // Advances one step and returns the new current value.
    float nextValue()
    {
        currentValue = a * currentValue + b * targetValue;
        return currentValue;
    }

    // Stores the rate, recomputes the pole and jumps to the value.
    void resetTo (float value, float sampleRate);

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

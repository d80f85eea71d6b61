#pragma once

namespace vk
{
class Axis;

// Fills a vertical Axis with decibel graduations every 20 dB or every 10 dB, from -160 to
// 40 dB; labels outside the shown range are blank. Does not own its axis.
class AmpAxis
{
public:
    // Grid lines and labels every 20 dB or every 10 dB.
    enum class Density
    {
        every20dB,
        every10dB
    };

    // displayLines is kept for symmetry with FreqAxis: the decibel grid is always drawn.
    AmpAxis (bool displayLines, Density density);
    virtual ~AmpAxis() = default;

    void init (Axis* axis, float minDB, float maxDB);
    void reset (float minDB, float maxDB);
    void update();

private:
    void updateDensity20dB();
    void updateDensity10dB();
    void writeGraduations (int numData, const float* values, const char* const* labels);

    Axis* axis = nullptr;
    float minDB = -60.0f;
    float maxDB = 0.0f;
    bool displayLines;
    Density density;
};
} // namespace vk

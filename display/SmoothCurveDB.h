#pragma once

#include <memory>
#include <vector>

namespace vk
{
class Curve;
class SmoothAvgHistogramDB;

// Feeds one Curve from raw magnitude spectra: resamples each spectrum onto the curve's
// frequency scale with a filter bank, smooths it over time in normalised decibels and
// writes the result into the curve. Message thread only.
class SmoothCurveDB
{
public:
    // size is the number of display bands; the curve is not owned.
    SmoothCurveDB (Curve* curve, float smoothCoeff, int size, float defaultDB,
                   float minDB, float maxDB, float sampleRate);
    virtual ~SmoothCurveDB();

    SmoothCurveDB (const SmoothCurveDB&) = delete;
    SmoothCurveDB& operator= (const SmoothCurveDB&) = delete;

    // Restarts the average (with a new coefficient when it is above 0) for a new sample rate.
    void reset (float sampleRate, float smoothCoeff);

    // Restarts the average with the current coefficient and clears the curve's points.
    void clearValues();

    // Pushes one linear-frequency magnitude spectrum (bin 0 to Nyquist) through.
    // Allocates only while the spectrum or band sizes change.
    void setValues (const std::vector<float>& magns);

private:
    float minDB;
    float maxDB;
    std::unique_ptr<SmoothAvgHistogramDB> histogram;
    Curve* curve;
    float sampleRate;

    std::vector<float> tmpInput;
    std::vector<float> tmpBands;
    std::vector<float> tmpResult;
};
} // namespace vk

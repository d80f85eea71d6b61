#pragma once

#include <vector>

namespace vk
{
// Running average of magnitude spectra in normalised decibels:
// n(x) = (20 log10|x| - minDB) / (maxDB - minDB), not clamped, 0 for |x| < 1e-15.
// Each step keeps smoothCoeff of the previous value, so 0 shows every spectrum as it comes.
class SmoothAvgHistogramDB
{
public:
    SmoothAvgHistogramDB (int size, float smoothCoeff, float defaultDB, float minDB, float maxDB);
    virtual ~SmoothAvgHistogramDB() = default;

    int getNumValues() const { return (int) values.size(); }

    // A coefficient above 0 replaces the stored one; every band restarts at the default level.
    void reset (float smoothCoeff);

    // One smoothing step; a spectrum of another length than the histogram is ignored.
    void addValues (const std::vector<float>& magns);

    // The smoothed bands in normalised decibels.
    void getValuesDB (std::vector<float>* out) const;
    // The smoothed bands as magnitudes.
    void getValues (std::vector<float>* out) const;

    // Replaces the bands: magnitudes (converted) or normalised decibels (copied).
    void setValues (const std::vector<float>* newValues, bool convertToDB);

private:
    std::vector<float> values;
    float smoothCoeff;
    float defaultValue;
    float minDB;
    float maxDB;

    std::vector<float> tmpDB;
};
} // namespace vk

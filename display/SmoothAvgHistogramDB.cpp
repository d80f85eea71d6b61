/*
 * Keeps one smoothed value per band in normalised decibels. The constructor maps the default level
 * onto the 0-1 range and fills every band with it; addValues converts each incoming spectrum
 * through Decibels and blends it in; the getters copy the bands out, either as stored or converted
 * back to magnitudes.
 */
#include "display/SmoothAvgHistogramDB.h"

#include "dsp/Decibels.h"

#include <algorithm>

namespace vk
{
SmoothAvgHistogramDB::SmoothAvgHistogramDB (int size, float smoothCoeffIn, float defaultDB,
                                            float minDBIn, float maxDBIn)
    : smoothCoeff (smoothCoeffIn), minDB (minDBIn), maxDB (maxDBIn)
{
    const auto range = maxDB - minDB;
    // A range of 0 or below would divide by zero, so the default then sits at 0. Example:
    // defaultDB -119 on -119..10 gives (-119 + 119) / 129 = 0.
    defaultValue = range > 1e-15f ? (defaultDB - minDB) / range : 0.0f;

    values.assign ((size_t) std::max (0, size), defaultValue);
    tmpDB.reserve (values.size());
}

void SmoothAvgHistogramDB::reset (float newSmoothCoeff)
{
    // A coefficient of 0 or below keeps the current one; clearValues passes -1 to restart without
    // changing it.
    if (newSmoothCoeff > 0.0f)
        smoothCoeff = newSmoothCoeff;

    std::fill (values.begin(), values.end(), defaultValue);
}

void SmoothAvgHistogramDB::addValues (const std::vector<float>& magns)
{
    if (magns.size() != values.size())
        return;

    Decibels::normalizedYTodB (magns, minDB, maxDB, &tmpDB);

    // Example: with s 0.9, a stored 0.5 and a new 0.1 give 0.1 * 0.1 + 0.9 * 0.5 = 0.46. The blend
    // is computed in double.
    const auto s = (double) smoothCoeff;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (float) ((1.0 - s) * (double) tmpDB[i] + s * (double) values[i]);
}

void SmoothAvgHistogramDB::getValuesDB (std::vector<float>* out) const
{
    out->assign (values.begin(), values.end());
}

void SmoothAvgHistogramDB::getValues (std::vector<float>* out) const
{
    out->resize (values.size());
    for (size_t i = 0; i < values.size(); ++i)
        (*out)[i] = Decibels::normalizedYTodBInv (values[i], minDB, maxDB);
}

void SmoothAvgHistogramDB::setValues (const std::vector<float>* newValues, bool convertToDB)
{
    if (convertToDB)
        Decibels::normalizedYTodB (*newValues, minDB, maxDB, &values);
    else
        values.assign (newValues->begin(), newValues->end());
}
} // namespace vk

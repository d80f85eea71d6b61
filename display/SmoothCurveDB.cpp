#include "display/SmoothCurveDB.h"

#include "display/Curve.h"
#include "display/SmoothAvgHistogramDB.h"

#include <cmath>

namespace vk
{
SmoothCurveDB::SmoothCurveDB (Curve* curveIn, float smoothCoeff, int size, float defaultDB,
                              float minDBIn, float maxDBIn, float sampleRateIn)
    : minDB (minDBIn),
      maxDB (maxDBIn),
      histogram (std::make_unique<SmoothAvgHistogramDB> (size, smoothCoeff, defaultDB, minDBIn, maxDBIn)),
      curve (curveIn),
      sampleRate (sampleRateIn)
{
}

SmoothCurveDB::~SmoothCurveDB() = default;

void SmoothCurveDB::reset (float newSampleRate, float smoothCoeff)
{
    histogram->reset (smoothCoeff);
    sampleRate = newSampleRate;
}

void SmoothCurveDB::clearValues()
{
    histogram->reset (-1.0f);
    curve->clearValues();
}

void SmoothCurveDB::setValues (const std::vector<float>& magns)
{
    // Nothing to resample: an empty spectrum would only build a degenerate filter bank.
    if (magns.empty())
        return;

    const auto numBands = histogram->getNumValues();
    tmpInput.assign (magns.begin(), magns.end());

    // The bands are evenly spaced on the curve's x scale; a scale without a filter bank
    // falls back to linear bands rather than handing an invalid bank type on.
    auto bankType = curve->scale->typeToFilterBankType (curve->xScaleType);
    if (bankType == Scale::FilterBankType::none)
        bankType = Scale::FilterBankType::linear;
    curve->scale->applyScaleFilterBank (bankType, &tmpBands, tmpInput, sampleRate, numBands);

    Scale::Type yType;
    float yMin, yMax;
    curve->getYScale (&yType, &yMin, &yMax);

    histogram->addValues (tmpBands);

    // On the curve's own decibel range the smoothed values already are its 0-1 positions.
    const auto sameRange = yType == Scale::Type::dB
                           && std::abs (yMin - minDB) < 1e-15f
                           && std::abs (yMax - maxDB) < 1e-15f;
    if (sameRange)
        histogram->getValuesDB (&tmpResult);
    else
        histogram->getValues (&tmpResult);

    curve->clearValues();
    curve->setValues (tmpResult, false, ! sameRange);
}
} // namespace vk

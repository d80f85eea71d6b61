#include "dsp/Scale.h"

#include "dsp/FilterBank.h"
#include "dsp/MelScale.h"
#include "dsp/Decibels.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
constexpr double logFactor = 0.021622777;          // L(100 Hz) = 0.5 for LOG
constexpr double logScaleRange = 32.11545195869231; // e^3.5 - 1
constexpr float logScaleRangeF = 32.11545f;
constexpr float logScaleInvExponentF = 0.2857143f;  // 1/3.5
constexpr float zeroThreshold = 1e-15f;
constexpr float lowZoomGamma = 0.8f;
constexpr float lowZoomGammaInv = 0.2f;

double logL (double f) { return std::log10 (1.0 + logFactor * f); }
double log10L (double f) { return std::log10 (1.0 + f); }

// The DB row's inverse, inline for the per-bin loop.
inline float dbPositionToAmp (float y, float lo, float hi)
{
    return std::max (0.0f, Decibels::DBToAmp (lo + y * (hi - lo)));
}

// Reciprocal of a range for the vector forms: a collapsed range yields zeros, not a division by zero.
float guardedReciprocal (double range)
{
    return range > zeroThreshold ? (float) (1.0 / range) : 0.0f;
}

float clampIndexPosition (float pos, int n)
{
    if (! (pos >= 0.0f))
        return 0.0f;
    return std::min (pos, (float) (n - 1));
}
} // namespace

Scale::Scale() = default;

Scale::~Scale() = default;

//==============================================================================
float Scale::applyScale (Type type, float x, float lo, float hi)
{
    switch (type)
    {
        case NORMALIZED:      return valueToNormalized (x, lo, hi);
        case DB:              return normalizedToDB (x, lo, hi);
        case LOG:             return normalizedToLog (x, lo, hi);
        case LOG10:           return normalizedToLog10 (x, lo, hi);
        case LOG_SCALE:       return normalizedToLogScale (x);
        case MEL:
        case MEL_FILTER:      return normalizedToMel (x, lo, hi);
        case MEL_INV:
        case MEL_FILTER_INV:  return normalizedToMelInv (x, lo, hi);
        case DB_INV:          return normalizedToDBInv (x, lo, hi);
        case LOW_ZOOM:        return normalizedToLowZoom (x, lo, hi);
        case LOG_NO_NORM:     return toLog (x);
        case LOG_NO_NORM_INV: return toLogInv (x);
        case LINEAR:
        default:              return x;
    }
}

float Scale::applyScaleInv (Type type, float y, float lo, float hi)
{
    switch (type)
    {
        case NORMALIZED:  return valueToNormalizedInv (y, lo, hi);
        case DB:          return normalizedToDBInv (y, lo, hi);
        case LOG:         return normalizedToLogInv (y, lo, hi);
        case LOG10:       return normalizedToLog10Inv (y, lo, hi);
        case LOG_SCALE:   return normalizedToLogScaleInv (y);
        case MEL:
        case MEL_FILTER:  return normalizedToMelInv (y, lo, hi);
        case LOW_ZOOM:    return normalizedToLowZoomInv (y, lo, hi);
        case LOG_NO_NORM: return toLogInv (y);
        default:          return y;
    }
}

void Scale::applyScaleForEach (Type type, std::vector<float>* values, float lo, float hi)
{
    switch (type)
    {
        case NORMALIZED:      valueToNormalizedForEach (values, lo, hi); break;
        case DB:              normalizedToDBForEach (values, lo, hi); break;
        case LOG:             normalizedToLogForEach (values, lo, hi); break;
        case LOG10:           normalizedToLog10ForEach (values, lo, hi); break;
        case LOG_SCALE:       normalizedToLogScaleForEach (values); break;
        case MEL:
        case MEL_FILTER:      normalizedToMelForEach (values, lo, hi); break;
        case MEL_INV:
        case MEL_FILTER_INV:  normalizedToMelInvForEach (values, lo, hi); break;
        case DB_INV:          normalizedToDBInvForEach (values, lo, hi); break;
        case LOW_ZOOM:        normalizedToLowZoomForEach (values, lo, hi); break;
        case LOG_NO_NORM:     toLogForEach (values); break;
        case LOG_NO_NORM_INV: toLogInvForEach (values); break;
        case LINEAR:
        default:              break;
    }
}

void Scale::applyScaleInvForEach (Type type, std::vector<float>* values, float lo, float hi)
{
    switch (type)
    {
        case NORMALIZED:  valueToNormalizedInvForEach (values, lo, hi); break;
        case DB:          normalizedToDBInvForEach (values, lo, hi); break;
        case LOG:         normalizedToLogInvForEach (values, lo, hi); break;
        case LOG10:       normalizedToLog10InvForEach (values, lo, hi); break;
        case LOG_SCALE:   normalizedToLogScaleInvForEach (values); break;
        case MEL:
        case MEL_FILTER:  normalizedToMelInvForEach (values, lo, hi); break;
        case LOW_ZOOM:    normalizedToLowZoomInvForEach (values, lo, hi); break;
        case LOG_NO_NORM: toLogInvForEach (values); break;
        default:          break;
    }
}

//==============================================================================
Scale::FilterBankType Scale::typeToFilterBankType (Type type)
{
    switch (type)
    {
        case LINEAR:     return FILTER_BANK_LINEAR;
        case LOG:        return FILTER_BANK_LOG;
        case LOG10:      return FILTER_BANK_LOG10;
        case LOG_SCALE:  return FILTER_BANK_LOG_SCALE;
        case MEL:
        case MEL_FILTER: return FILTER_BANK_MEL;
        case LOW_ZOOM:   return FILTER_BANK_LOW_ZOOM;
        default:         return static_cast<FilterBankType> (-1);
    }
}

Scale::Type Scale::filterBankTypeToType (FilterBankType type)
{
    switch (type)
    {
        case FILTER_BANK_LINEAR:    return LINEAR;
        case FILTER_BANK_LOG:       return LOG;
        case FILTER_BANK_LOG10:     return LOG10;
        case FILTER_BANK_LOG_SCALE: return LOG_SCALE;
        case FILTER_BANK_MEL:       return MEL;
        case FILTER_BANK_LOW_ZOOM:  return LOW_ZOOM;
        default:                    return static_cast<Type> (-1);
    }
}

const FilterBank* Scale::getFilterBank (FilterBankType type) const
{
    if (type < 0 || type >= numFilterBankTypes)
        return nullptr;
    return filterBanks[(size_t) type].get();
}

FilterBank* Scale::getOrCreateFilterBank (FilterBankType type)
{
    auto& bank = filterBanks[(size_t) type];
    if (bank == nullptr)
        bank = std::make_unique<FilterBank> (filterBankTypeToType (type));
    return bank.get();
}

void Scale::applyScaleFilterBank (FilterBankType type, std::vector<float>* output,
                                  const std::vector<float>& input, float sampleRate, int numBins)
{
    if (type == FILTER_BANK_LINEAR && numBins == (int) input.size())
    {
        *output = input;
        return;
    }

    // An unknown bank type is a caller error; pass the values through rather than index out of range.
    if (type < 0 || type >= numFilterBankTypes)
    {
        *output = input;
        return;
    }

    getOrCreateFilterBank (type)->hzToTarget (output, input, sampleRate, numBins);
}

void Scale::applyScaleFilterBankInv (FilterBankType type, std::vector<float>* output,
                                     const std::vector<float>& input, float sampleRate, int numBins)
{
    if (type == FILTER_BANK_LINEAR && numBins == (int) input.size())
    {
        *output = input;
        return;
    }

    if (type < 0 || type >= numFilterBankTypes)
    {
        *output = input;
        return;
    }

    getOrCreateFilterBank (type)->targetToHz (output, input, sampleRate, numBins);
}

//==============================================================================
void Scale::dataToLogScale (std::vector<float>* values)
{
    tmpLogScale = *values;
    const int n = (int) values->size();

    for (int j = 0; j < n; ++j)
    {
        const double t = (double) j / n;
        const auto pos = (float) ((std::exp (3.5 * t) - 1.0) / logScaleRange * n);
        (*values)[(size_t) j] = tmpLogScale[(size_t) clampIndexPosition (pos, n)];
    }
}

void Scale::dataToMel (std::vector<float>* values, float lo, float hi)
{
    tmpMel = *values;
    const int n = (int) values->size();
    if (n == 0)
        return;

    const float melLo = MelScale::hzToMel (lo);
    const float melHi = MelScale::hzToMel (hi);
    const float step = 1.0f / (float) n;
    float t = 0.0f;

    for (int j = 0; j < n; ++j)
    {
        const float hz = MelScale::melToHz (melLo + t * (melHi - melLo));
        const float pos = (hz - lo) / (hi - lo) * (float) n;
        (*values)[(size_t) j] = tmpMel[(size_t) clampIndexPosition (pos, n)];
        t += step;
    }
}

void Scale::applyScale (Type type, std::vector<float>* values, float lo, float hi)
{
    if (type == LOG_SCALE)
        dataToLogScale (values);
    else if (type == MEL || type == MEL_FILTER)
        dataToMel (values, lo, hi);
}

//==============================================================================
float Scale::valueToNormalized (float x, float lo, float hi)
{
    return (x - lo) / (hi - lo);
}

float Scale::normalizedToDB (float x, float lo, float hi)
{
    if (std::abs (x) < zeroThreshold)
        return 0.0f;

    const float y = (Decibels::ampToDB (x) - lo) / (hi - lo);
    return y < 0.0f ? 0.0f : y;
}

float Scale::normalizedToLog (float x, float lo, float hi)
{
    const float v = lo + x * (hi - lo);
    const double l0 = logL (lo);
    return (float) ((logL (v) - l0) / (logL (hi) - l0));
}

float Scale::normalizedToLog10 (float x, float lo, float hi)
{
    const float v = lo + x * (hi - lo);
    const double l0 = log10L (lo);
    return (float) ((log10L (v) - l0) / (log10L (hi) - l0));
}

float Scale::normalizedToMel (float x, float lo, float hi)
{
    const float v = lo + x * (hi - lo);
    const float m0 = MelScale::hzToMel (lo);
    return (MelScale::hzToMel (v) - m0) / (MelScale::hzToMel (hi) - m0);
}

float Scale::normalizedToLowZoom (float x, float lo, float hi)
{
    return Decibels::applyGamma (normalizedToMel (x, lo, hi), lowZoomGamma);
}

float Scale::normalizedToLogScale (float x)
{
    return (float) (std::log (1.0 + (double) x * logScaleRange) / 3.5);
}

float Scale::toLog (float x)
{
    return std::log (x + 1e-35f);
}

float Scale::valueToNormalizedInv (float y, float lo, float hi)
{
    return lo + y * (hi - lo);
}

float Scale::normalizedToDBInv (float y, float lo, float hi)
{
    return dbPositionToAmp (y, lo, hi);
}

float Scale::normalizedToLogInv (float y, float lo, float hi)
{
    const double l0 = logL (lo);
    const double l1 = logL (hi);
    const float p = std::pow (10.0f, (float) (l0 + y * (l1 - l0)));
    const auto v = (float) ((p - 1.0) / logFactor);
    return (v - lo) / (hi - lo);
}

float Scale::normalizedToLog10Inv (float y, float lo, float hi)
{
    const double l0 = log10L (lo);
    const double l1 = log10L (hi);
    const float v = std::pow (10.0f, (float) (l0 + y * (l1 - l0))) - 1.0f;
    return (v - lo) / (hi - lo);
}

float Scale::normalizedToMelInv (float y, float lo, float hi)
{
    const float m0 = MelScale::hzToMel (lo);
    const float m1 = MelScale::hzToMel (hi);
    const float v = MelScale::melToHz (m0 + y * (m1 - m0));
    return (v - lo) / (hi - lo);
}

float Scale::normalizedToLowZoomInv (float y, float lo, float hi)
{
    return normalizedToMelInv (Decibels::applyGamma (y, lowZoomGammaInv), lo, hi);
}

float Scale::normalizedToLogScaleInv (float y)
{
    return (float) ((std::exp (3.5 * (double) y) - 1.0) / logScaleRange);
}

float Scale::toLogInv (float y)
{
    return std::exp (y);
}

//==============================================================================
void Scale::valueToNormalizedForEach (std::vector<float>* values, float lo, float hi)
{
    const float r = guardedReciprocal ((double) hi - lo);
    for (auto& x : *values)
        x = (x - lo) * r;
}

void Scale::normalizedToDBForEach (std::vector<float>* values, float lo, float hi)
{
    // One vectorised logarithm per bin instead of a libm call: within 1 ulp of logf.
    VectorMath::ampToDBPosition (values->data(), (int) values->size(), lo,
                                 guardedReciprocal ((double) hi - lo), zeroThreshold);
}

void Scale::normalizedToLogForEach (std::vector<float>* values, float lo, float hi)
{
    const double l0 = logL (lo);
    const float r = guardedReciprocal (logL (hi) - l0);
    for (auto& x : *values)
    {
        const float v = lo + x * (hi - lo);
        x = (float) (logL (v) - l0) * r;
    }
}

void Scale::normalizedToLog10ForEach (std::vector<float>* values, float lo, float hi)
{
    const double l0 = log10L (lo);
    const float r = guardedReciprocal (log10L (hi) - l0);
    for (auto& x : *values)
    {
        const float v = lo + x * (hi - lo);
        x = (float) (log10L (v) - l0) * r;
    }
}

void Scale::normalizedToMelForEach (std::vector<float>* values, float lo, float hi)
{
    const float m0 = MelScale::hzToMel (lo);
    const float r = guardedReciprocal ((double) MelScale::hzToMel (hi) - m0);
    for (auto& x : *values)
    {
        const float v = lo + x * (hi - lo);
        x = (MelScale::hzToMel (v) - m0) * r;
    }
}

void Scale::normalizedToLowZoomForEach (std::vector<float>* values, float lo, float hi)
{
    normalizedToMelForEach (values, lo, hi);
    for (auto& x : *values)
        x = Decibels::applyGamma (x, lowZoomGamma);
}

void Scale::normalizedToLogScaleForEach (std::vector<float>* values)
{
    for (auto& x : *values)
        x = std::log (logScaleRangeF * x + 1.0f) * logScaleInvExponentF;
}

void Scale::toLogForEach (std::vector<float>* values)
{
    for (auto& x : *values)
        x = toLog (x);
}

void Scale::valueToNormalizedInvForEach (std::vector<float>* values, float lo, float hi)
{
    for (auto& y : *values)
        y = valueToNormalizedInv (y, lo, hi);
}

void Scale::normalizedToDBInvForEach (std::vector<float>* values, float lo, float hi)
{
    VectorMath::dbPositionToAmp (values->data(), (int) values->size(), lo, hi);
}

void Scale::normalizedToLogInvForEach (std::vector<float>* values, float lo, float hi)
{
    const double l0 = logL (lo);
    const double l1 = logL (hi);
    const float r = guardedReciprocal ((double) hi - lo);
    for (auto& y : *values)
    {
        const float p = std::pow (10.0f, (float) (l0 + y * (l1 - l0)));
        const auto v = (float) ((p - 1.0) / logFactor);
        y = (v - lo) * r;
    }
}

void Scale::normalizedToLog10InvForEach (std::vector<float>* values, float lo, float hi)
{
    const double l0 = log10L (lo);
    const double l1 = log10L (hi);
    const float r = guardedReciprocal ((double) hi - lo);
    for (auto& y : *values)
    {
        const float v = std::pow (10.0f, (float) (l0 + y * (l1 - l0))) - 1.0f;
        y = (v - lo) * r;
    }
}

void Scale::normalizedToMelInvForEach (std::vector<float>* values, float lo, float hi)
{
    const float m0 = MelScale::hzToMel (lo);
    const float m1 = MelScale::hzToMel (hi);
    const float r = guardedReciprocal ((double) hi - lo);
    for (auto& y : *values)
    {
        const float v = MelScale::melToHz (m0 + y * (m1 - m0));
        y = (v - lo) * r;
    }
}

void Scale::normalizedToLowZoomInvForEach (std::vector<float>* values, float lo, float hi)
{
    for (auto& y : *values)
        y = Decibels::applyGamma (y, lowZoomGammaInv);
    normalizedToMelInvForEach (values, lo, hi);
}

void Scale::normalizedToLogScaleInvForEach (std::vector<float>* values)
{
    const float r = 1.0f / logScaleRangeF;
    for (auto& y : *values)
        y = (std::exp (3.5f * y) - 1.0f) * r;
}

void Scale::toLogInvForEach (std::vector<float>* values)
{
    for (auto& y : *values)
        y = toLogInv (y);
}
} // namespace vk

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
constexpr double logFactor = 0.021622777;          // L(100 Hz) = 0.5 for the log scale
constexpr float zeroThreshold = 1e-15f;

double logL (double f) { return std::log10 (1.0 + logFactor * f); }

// The dB row's inverse, inline for the per-bin loop.
inline float dbPositionToAmp (float y, float lo, float hi)
{
    return std::max (0.0f, Decibels::DBToAmp (lo + y * (hi - lo)));
}

// Reciprocal of a range for the vector forms: a collapsed range yields zeros, not a division by zero.
float guardedReciprocal (double range)
{
    return range > zeroThreshold ? (float) (1.0 / range) : 0.0f;
}
} // namespace

Scale::Scale() = default;

Scale::~Scale() = default;

//==============================================================================
float Scale::applyScale (Type type, float x, float lo, float hi)
{
    switch (type)
    {
        case Type::normalized:     return valueToNormalized (x, lo, hi);
        case Type::dB:             return normalizedToDB (x, lo, hi);
        case Type::log:            return normalizedToLog (x, lo, hi);
        case Type::mel:            return normalizedToMel (x, lo, hi);
        case Type::melInv:         return normalizedToMelInv (x, lo, hi);
        case Type::dBInv:          return normalizedToDBInv (x, lo, hi);
        case Type::linear:
        default:                   return x;
    }
}

float Scale::applyScaleInv (Type type, float y, float lo, float hi)
{
    switch (type)
    {
        case Type::normalized:     return valueToNormalizedInv (y, lo, hi);
        case Type::dB:             return normalizedToDBInv (y, lo, hi);
        case Type::log:            return normalizedToLogInv (y, lo, hi);
        case Type::mel:            return normalizedToMelInv (y, lo, hi);
        default:                   return y;
    }
}

void Scale::applyScaleForEach (Type type, std::vector<float>* values, float lo, float hi)
{
    switch (type)
    {
        case Type::normalized:     valueToNormalizedForEach (values, lo, hi); break;
        case Type::dB:             normalizedToDBForEach (values, lo, hi); break;
        case Type::log:            normalizedToLogForEach (values, lo, hi); break;
        case Type::mel:            normalizedToMelForEach (values, lo, hi); break;
        case Type::melInv:         normalizedToMelInvForEach (values, lo, hi); break;
        case Type::dBInv:          normalizedToDBInvForEach (values, lo, hi); break;
        case Type::linear:
        default:                   break;
    }
}

void Scale::applyScaleInvForEach (Type type, std::vector<float>* values, float lo, float hi)
{
    switch (type)
    {
        case Type::normalized:     valueToNormalizedInvForEach (values, lo, hi); break;
        case Type::dB:             normalizedToDBInvForEach (values, lo, hi); break;
        case Type::log:            normalizedToLogInvForEach (values, lo, hi); break;
        case Type::mel:            normalizedToMelInvForEach (values, lo, hi); break;
        default:                   break;
    }
}

//==============================================================================
Scale::FilterBankType Scale::typeToFilterBankType (Type type)
{
    switch (type)
    {
        case Type::linear:         return FilterBankType::linear;
        case Type::log:            return FilterBankType::log;
        case Type::mel:            return FilterBankType::mel;
        default:                   return FilterBankType::none;
    }
}

Scale::Type Scale::filterBankTypeToType (FilterBankType type)
{
    switch (type)
    {
        case FilterBankType::linear: return Type::linear;
        case FilterBankType::log:    return Type::log;
        case FilterBankType::mel:    return Type::mel;
        default:                   return static_cast<Type> (-1);
    }
}

const FilterBank* Scale::getFilterBank (FilterBankType type) const
{
    if ((int) type < 0 || (int) type >= numFilterBankTypes)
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
    if (type == FilterBankType::linear && numBins == (int) input.size())
    {
        *output = input;
        return;
    }

    // An unknown bank type is a caller error; pass the values through rather than index out of range.
    if ((int) type < 0 || (int) type >= numFilterBankTypes)
    {
        *output = input;
        return;
    }

    getOrCreateFilterBank (type)->hzToTarget (output, input, sampleRate, numBins);
}

void Scale::applyScaleFilterBankInv (FilterBankType type, std::vector<float>* output,
                                     const std::vector<float>& input, float sampleRate, int numBins)
{
    if (type == FilterBankType::linear && numBins == (int) input.size())
    {
        *output = input;
        return;
    }

    if ((int) type < 0 || (int) type >= numFilterBankTypes)
    {
        *output = input;
        return;
    }

    getOrCreateFilterBank (type)->targetToHz (output, input, sampleRate, numBins);
}

//==============================================================================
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

float Scale::normalizedToMel (float x, float lo, float hi)
{
    const float v = lo + x * (hi - lo);
    const float m0 = MelScale::hzToMel (lo);
    return (MelScale::hzToMel (v) - m0) / (MelScale::hzToMel (hi) - m0);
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

float Scale::normalizedToMelInv (float y, float lo, float hi)
{
    const float m0 = MelScale::hzToMel (lo);
    const float m1 = MelScale::hzToMel (hi);
    const float v = MelScale::melToHz (m0 + y * (m1 - m0));
    return (v - lo) / (hi - lo);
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

} // namespace vk

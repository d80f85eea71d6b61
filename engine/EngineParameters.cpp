#include "engine/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
// Indexed by SeparationMode.
constexpr std::string_view separationModeNames[] { "Classic", "Refined" };
} // namespace

const std::array<ParameterInfo, numParameters>& parameterTable()
{
    using P = EngineParameters;
    using F = ValueFormat;
    static const std::array<ParameterInfo, numParameters> table { {
        { "threshold", "Threshold", "Thresh", -120.0f, 0.0f, -100.0f, 0.01f, false, "dB", F::decibels, nullptr, 0,
          [] (P& p, float v) { p.threshold = v; },
          [] (const P& p) { return p.threshold; } },
        { "harmoKetraMix", "Harmo Ketra Mix", "Mix", -100.0f, 100.0f, 0.0f, 0.01f, false, "%", F::percent, nullptr, 0,
          [] (P& p, float v) { p.harmoKetraMix = v; },
          [] (const P& p) { return p.harmoKetraMix; } },
        { "outGain", "Out Gain", "Out", -12.0f, 12.0f, 0.0f, 0.01f, false, "dB", F::decibels, nullptr, 0,
          [] (P& p, float v) { p.outGain = v; },
          [] (const P& p) { return p.outGain; } },
        { "smartResynth", "Smart Resynth", "Smart", 0.0f, 1.0f, 0.0f, 0.0f, true, "", F::onOff, nullptr, 0,
          [] (P& p, float v) { p.smartResynth = v > 0.5f; },
          [] (const P& p) { return p.smartResynth ? 1.0f : 0.0f; } },
        { "wetFreq", "Wet Freq", "WetFreq", 20.0f, 20000.0f, 20.0f, 0.01f, false, "Hz", F::frequency, nullptr, 0,
          [] (P& p, float v) { p.wetFreq = v; },
          [] (const P& p) { return p.wetFreq; } },
        { "wetGain", "Wet Gain", "WetGain", -12.0f, 12.0f, 0.0f, 0.01f, false, "dB", F::decibels, nullptr, 0,
          [] (P& p, float v) { p.wetGain = v; },
          [] (const P& p) { return p.wetGain; } },
        { "separationMode", "Separation Mode", "Mode", 0.0f, 1.0f, 1.0f, 1.0f, false, "", F::choice, separationModeNames, 2,
          [] (P& p, float v) { p.separationMode = v > 0.5f ? SeparationMode::refined : SeparationMode::classic; },
          [] (const P& p) { return (float) p.separationMode; } },
    } };
    return table;
}

float ParameterInfo::legalValue (float v) const
{
    if (isToggle)
        return v > 0.5f ? 1.0f : 0.0f;
    if (! (v == v))
        return defaultValue;
    v = std::clamp (v, minValue, maxValue);
    if (step > 0.0f)
        v = std::clamp (minValue + step * std::round ((v - minValue) / step), minValue, maxValue);
    return v;
}

std::string ParameterInfo::toText (float v) const
{
    return ParameterText::format (format, legalValue (v), choices, numChoices);
}

std::optional<float> ParameterInfo::fromText (std::string_view text) const
{
    if (const auto v = ParameterText::parse (format, text, choices, numChoices))
        return legalValue (*v);
    return std::nullopt;
}

std::optional<ParameterInfo> findParameter (std::string_view id)
{
    for (const auto& info : parameterTable())
        if (info.id == id)
            return info;
    return std::nullopt;
}
} // namespace vk

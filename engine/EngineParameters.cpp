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
    static const std::array<ParameterInfo, numParameters> table { {
        { "threshold", "Threshold", -120.0f, 0.0f, -100.0f, 0.01f, false, "dB", nullptr, 0,
          [] (P& p, float v) { p.threshold = v; } },
        { "harmoKetraMix", "Harmo Ketra Mix", -100.0f, 100.0f, 0.0f, 0.01f, false, "%", nullptr, 0,
          [] (P& p, float v) { p.harmoKetraMix = v; } },
        { "outGain", "Out Gain", -12.0f, 12.0f, 0.0f, 0.01f, false, "dB", nullptr, 0,
          [] (P& p, float v) { p.outGain = v; } },
        { "smartResynth", "Smart Resynth", 0.0f, 1.0f, 0.0f, 0.0f, true, "", nullptr, 0,
          [] (P& p, float v) { p.smartResynth = v > 0.5f; } },
        { "wetFreq", "Wet Freq", 20.0f, 20000.0f, 20.0f, 0.01f, false, "Hz", nullptr, 0,
          [] (P& p, float v) { p.wetFreq = v; } },
        { "wetGain", "Wet Gain", -12.0f, 12.0f, 0.0f, 0.01f, false, "dB", nullptr, 0,
          [] (P& p, float v) { p.wetGain = v; } },
        { "separationMode", "Separation Mode", 0.0f, 1.0f, 1.0f, 1.0f, false, "", separationModeNames, 2,
          [] (P& p, float v) { p.separationMode = v > 0.5f ? SeparationMode::refined : SeparationMode::classic; } },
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

std::optional<ParameterInfo> findParameter (std::string_view id)
{
    for (const auto& info : parameterTable())
        if (info.id == id)
            return info;
    return std::nullopt;
}
} // namespace vk

#include "engine/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
// Indexed by SeparationMode.
constexpr std::string_view separationModeNames[] { "Classic", "Refined" };

// What each mode does, in lines that fit the editor's window (the tooltip breaks them only here).
constexpr std::string_view separationModeTooltip =
    "Classic: the partial tracker. The wet band is a\n"
    "crossover filter below Wet Freq. Kept so that\n"
    "projects made with it sound as they did.\n"
    "Refined: steadiness in time against the noise level\n"
    "of the neighbouring bins. At mix 0 the output is\n"
    "exactly the input (the wet band is made inside the\n"
    "frame). 4 hops more latency.";

} // namespace

const std::array<ParameterInfo, numParameters>& parameterTable()
{
    using P = ParameterInfo;
    using F = ValueFormat;
    using E = EngineParameters;

    // Host-facing ranges, steps and IDs are what automation and saved projects hold: never
    // change them.
    static const std::array<ParameterInfo, numParameters> table { {
    P::make ("threshold", "Threshold", "Thresh")
        .withRange (-120.0f, 0.0f, 0.01f).withDefault (-100.0f).withText (F::decibels, "dB", 1)
        .withEditor ("Threshold", "Harmonic detection threshold")
        .withFlag ("DB", "detection threshold")
        .withField<&E::threshold>(),
    P::make ("harmoKetraMix", "Harmo Ketra Mix", "Mix")
        .withRange (-100.0f, 100.0f, 0.01f).withDefault (0.0f).withText (F::percent, "%", 0)
        .withEditor ("Harmonic/Ketra", "Mix between harmonic and ketra")
        .withFlag ("PCT", "-100 harmonic only, 0 untouched, 100 ketra only")
        .withField<&E::harmoKetraMix>(),
    P::make ("outGain", "Out Gain", "Out")
        .withRange (-12.0f, 12.0f, 0.01f).withDefault (0.0f).withText (F::decibels, "dB", 1)
        .withEditor ("Out Gain", "Output gain")
        .withFlag ("DB", "output gain")
        .withField<&E::outGain>(),
    P::make ("smartResynth", "Smart Resynth", "Smart")
        .asToggle().withDefault (0.0f)
        .withEditor ("Smart Resynthesis", "Higher quality resynthesis")
        .withFlag ("on|off", "Wiener soft masks (more latency)")
        .withField<&E::smartResynth>(),
    P::make ("wetFreq", "Wet Freq", "WetFreq")
        .withRange (20.0f, 20000.0f, 0.01f).withDefault (20.0f).withText (F::frequency, "Hz", 0)
        .withSkew (0.25)
        .withEditor ("Wet Limit Frequency", "Signal is untouched before")
        .withFlag ("HZ", "below this frequency the signal stays dry")
        .withField<&E::wetFreq>(),
    P::make ("wetGain", "Wet Gain", "WetGain")
        .withRange (-12.0f, 12.0f, 0.01f).withDefault (0.0f).withText (F::decibels, "dB", 1)
        .withEditor ("Wet Gain", "Gain applied to wet signal")
        .withFlag ("DB", "gain of the processed band")
        .withField<&E::wetGain>(),
    P::make ("separationMode", "Separation Mode", "Mode")
        .withChoices (separationModeNames).withDefault ((float) SeparationMode::refined)
        .withEditor ("Separation Mode", separationModeTooltip)
        .withFlag ("MODE", "classic: partial tracking as in projects made before the refined mode; "
                           "refined: the better separation")
        .withField<&E::separationMode>(),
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
    return ParameterText::format (format, legalValue (v), decimals, choices, numChoices);
}

std::optional<float> ParameterInfo::fromText (std::string_view text) const
{
    if (const auto v = ParameterText::parse (format, text, choices, numChoices))
        return legalValue (*v);
    return std::nullopt;
}

std::string ParameterInfo::editorTooltip() const
{
    const bool lines = tooltip.find ('\n') != std::string_view::npos;
    return std::string (editorLabel) + (lines ? "\n" : " - ") + std::string (tooltip);
}

std::optional<ParameterInfo> findParameter (std::string_view id)
{
    for (const auto& info : parameterTable())
        if (info.id == id)
            return info;
    return std::nullopt;
}
} // namespace vk

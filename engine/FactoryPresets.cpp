#include "engine/FactoryPresets.h"

#include <cctype>
#include <cmath>

namespace vk
{
namespace
{
EngineParameters with (float threshold, float harmoKetraMix, float wetFreq, float wetGain)
{
    EngineParameters p;
    p.threshold = threshold;
    p.harmoKetraMix = harmoKetraMix;
    p.wetFreq = wetFreq;
    p.wetGain = wetGain;
    return p;
}

bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) b[i]))
            return false;
    return true;
}

bool sameValue (const ParameterInfo& info, float a, float b)
{
    const float tolerance = info.isToggle ? 0.5f : 0.5f * info.step;
    return std::abs (info.legalValue (a) - info.legalValue (b)) < tolerance;
}
} // namespace

const std::array<FactoryPreset, numFactoryPresets>& factoryPresets()
{
    // "More air": the harmonic part at 75 % (mix +25) under 2.5 dB of wet gain stays at its level
    // (0.75 x 1.334 = 1.0003), so only the ketra part rises, by 2.5 dB, and only above 300 Hz.
    static const std::array<FactoryPreset, numFactoryPresets> presets { {
        { "Default", "Every parameter at its default: the signal passes untouched until the mix moves",
          EngineParameters {} },
        { "Harmonic only", "The tonal partials alone: breath, bow, air and noise taken out",
          with (-100.0f, -100.0f, 20.0f, 0.0f) },
        { "Ketra only", "The breath, bow and air alone: the tonal partials taken out",
          with (-100.0f, 100.0f, 20.0f, 0.0f) },
        { "De-noise tonal", "The harmonic part with a stricter threshold: noise out of sustained tones and voices",
          with (-80.0f, -100.0f, 20.0f, 0.0f) },
        { "More air", "Breath and air 2.5 dB up above 300 Hz, the partials at their level",
          with (-100.0f, 25.0f, 300.0f, 2.5f) },
        { "Bass stays dry", "Below 150 Hz the signal passes dry; above it, the ketra part at half its level (-6 dB)",
          with (-100.0f, -50.0f, 150.0f, 0.0f) },
    } };
    return presets;
}

std::optional<std::size_t> findFactoryPreset (std::string_view name)
{
    const auto& presets = factoryPresets();
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (equalsIgnoringCase (presets[i].name, name))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> matchingFactoryPreset (const EngineParameters& values)
{
    const auto& presets = factoryPresets();
    for (std::size_t i = 0; i < presets.size(); ++i)
    {
        bool same = true;
        for (const auto& info : parameterTable())
            same = same && sameValue (info, info.get (values), info.get (presets[i].values));
        if (same)
            return i;
    }
    return std::nullopt;
}
} // namespace vk

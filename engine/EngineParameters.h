#pragma once

#include "engine/ParameterText.h"
#include "separation/SeparationMode.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vk
{
// The user settings, in their own units. The shell reads them from its parameter tree once
// per block; tools set them directly.
struct EngineParameters
{
    float threshold = -100.0f;    // dB
    float harmoKetraMix = 0.0f;   // percent: -100 harmonic only, +100 ketra only
    float outGain = 0.0f;         // dB
    bool smartResynth = false;    // Wiener soft masks
    float wetFreq = 20.0f;        // Hz
    float wetGain = 0.0f;         // dB
    SeparationMode separationMode = SeparationMode::refined;
};

// One row of the parameter table: the single source of IDs, names, ranges, defaults, units and
// value texts for the plug-in, the editor, the tools and the tests.
struct ParameterInfo
{
    std::string_view id;
    std::string_view name;
    std::string_view shortName; // what a host shows where the name doesn't fit (8 characters)
    float minValue;
    float maxValue;
    float defaultValue;
    float step; // the grid a host's value snaps to; 0 for toggles
    bool isToggle;
    std::string_view unit; // the unit a host may show beside the value; the value texts carry it too
    ValueFormat format;
    // A choice parameter's names, indexed by its value (min 0, step 1); empty otherwise.
    const std::string_view* choices;
    std::size_t numChoices;

    // Writes this parameter's field of a parameter set; toggles are on from 0.5 up.
    void (*set) (EngineParameters&, float);
    // Reads it back, in the parameter's units (toggles and choices as 0, 1, ...).
    float (*get) (const EngineParameters&);

    // The value a host would hold for v: clamped to the range and snapped to the step; toggles
    // are 0 or 1.
    float legalValue (float v) const;

    // The value as a host, the renderer or the editor shows it: "-6.0 dB", "1.20 kHz", "On".
    std::string toText (float v) const;

    // The legal value of a text toText writes or a user types; nothing when it isn't one.
    std::optional<float> fromText (std::string_view text) const;
};

constexpr std::size_t numParameters = 7;

// In the order the host sees them; the saved state depends on the IDs, never change them, and
// new parameters go at the end.
const std::array<ParameterInfo, numParameters>& parameterTable();

// The row of that ID, or nothing.
std::optional<ParameterInfo> findParameter (std::string_view id);
} // namespace vk

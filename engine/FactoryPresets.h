#pragma once

#include "engine/EngineParameters.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vk
{
// A named starting point: a value for every parameter, in its own units. Every preset keeps
// "Smart Resynth" off and the Refined separation, so loading one never changes the latency.
struct FactoryPreset
{
    std::string_view name;        // what menus and program lists show
    std::string_view description; // one line: what it is for
    EngineParameters values;
};

constexpr std::size_t numFactoryPresets = 6;

// In the order menus show them; hosts save a preset's index as their program number, so new
// presets go at the end. The first is every parameter at its default.
const std::array<FactoryPreset, numFactoryPresets>& factoryPresets();

// The index of the preset with that name, in any case; nothing for an unknown name.
std::optional<std::size_t> findFactoryPreset (std::string_view name);

// The index of the preset whose values these are, each parameter within half its step (toggles
// and choices exactly); nothing when no preset has them.
std::optional<std::size_t> matchingFactoryPreset (const EngineParameters& values);
} // namespace vk

#pragma once

#include "engine/EngineParameters.h"

#include <clap/ext/params.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vk
{
// The plug-in's parameters as a CLAP host sees them: every row of the parameter table, then the
// host's bypass switch (the VST3's "Bypass", which the framework's wrapper adds there). Values
// travel in the parameter's own units, as the table has them. Ids are hashes of the table's ids,
// so they never change when rows are added or reordered; a project keeps its automation.
class ClapParameterMap
{
public:
    static constexpr std::size_t numTableRows = numParameters;
    static constexpr std::size_t count = numTableRows + 1;
    static constexpr std::size_t bypassIndex = numTableRows;

    ClapParameterMap();

    // 32-bit FNV-1a of the text: the stable id of a parameter id.
    static clap_id idFor (std::string_view textId) noexcept;

    clap_id idAt (std::size_t index) const noexcept { return ids[index]; }
    // The index of an id, or nothing for an unknown one. Lock-free, allocation-free.
    std::optional<std::size_t> indexOf (clap_id id) const noexcept;

    bool isBypass (std::size_t index) const noexcept { return index == bypassIndex; }

    void fillInfo (std::size_t index, clap_param_info& info) const noexcept;

    // The value a host may hold: clamped to the range, snapped to the step.
    double legalValue (std::size_t index, double value) const noexcept;
    std::string toText (std::size_t index, double value) const;
    std::optional<double> fromText (std::size_t index, const char* text) const;

private:
    std::array<clap_id, count> ids {};
};
} // namespace vk

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vk
{
// How a parameter's value reads as text, in hosts, the renderer and the editor alike.
enum class ValueFormat
{
    decibels,  // "-6.0 dB"
    percent,   // "35 %"
    frequency, // "200 Hz" below 1 kHz, "1.20 kHz" from there up (always two decimals)
    onOff,     // "On" / "Off"
    choice     // the choice's name
};

// Text of values and values of text. Both ignore the locale: a host that sets a decimal comma
// must not change what a project or an automation lane reads.
namespace ParameterText
{
// The number with that many decimals and the format's unit. choices points to numChoices names
// for ValueFormat::choice (indexed by the rounded value).
std::string format (ValueFormat format, float value, int decimals, const std::string_view* choices = nullptr,
                    std::size_t numChoices = 0);

// Accepts what format writes and what a user types: the number alone, with or without its unit,
// any case and spacing ("1.2 kHz", "1200 Hz", "1200", "1.2k", "-6 dB", "35%", "on", "Refined",
// or a choice's index). Nothing for text that isn't a value; the range is not checked.
std::optional<float> parse (ValueFormat format, std::string_view text, const std::string_view* choices = nullptr,
                            std::size_t numChoices = 0);
} // namespace ParameterText
} // namespace vk

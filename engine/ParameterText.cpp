#include "engine/ParameterText.h"

#include <charconv>
#include <cctype>
#include <cmath>

namespace vk::ParameterText
{
namespace
{
std::string fixed (double v, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::fixed, decimals);
    std::string s (buffer, result.ptr);
    // A value that rounds to zero reads as zero, not "-0.0".
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of ("-0.") == std::string::npos)
        s.erase (0, 1);
    return s;
}

std::string_view trim (std::string_view s)
{
    while (! s.empty() && std::isspace ((unsigned char) s.front()))
        s.remove_prefix (1);
    while (! s.empty() && std::isspace ((unsigned char) s.back()))
        s.remove_suffix (1);
    return s;
}

bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) b[i]))
            return false;
    return true;
}

// A leading number and what follows it (the unit, trimmed).
struct NumberAndUnit
{
    float value;
    std::string_view unit;
};

std::optional<NumberAndUnit> splitNumber (std::string_view text)
{
    text = trim (text);
    if (! text.empty() && text.front() == '+')
        text.remove_prefix (1);
    float value = 0.0f;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || ! std::isfinite (value))
        return std::nullopt;
    return NumberAndUnit { value, trim ({ result.ptr, (size_t) (text.data() + text.size() - result.ptr) }) };
}

// The number, with no unit or the given one.
std::optional<float> numberWithUnit (std::string_view text, std::string_view unit)
{
    const auto n = splitNumber (text);
    if (! n || ! (n->unit.empty() || equalsIgnoringCase (n->unit, unit)))
        return std::nullopt;
    return n->value;
}

std::optional<float> frequency (std::string_view text)
{
    const auto n = splitNumber (text);
    if (! n)
        return std::nullopt;
    if (n->unit.empty() || equalsIgnoringCase (n->unit, "Hz"))
        return n->value;
    if (equalsIgnoringCase (n->unit, "kHz") || equalsIgnoringCase (n->unit, "k"))
        return n->value * 1000.0f;
    return std::nullopt;
}

std::optional<float> onOff (std::string_view text)
{
    text = trim (text);
    for (auto word : { "on", "true", "yes", "1" })
        if (equalsIgnoringCase (text, word))
            return 1.0f;
    for (auto word : { "off", "false", "no", "0" })
        if (equalsIgnoringCase (text, word))
            return 0.0f;
    return std::nullopt;
}

std::optional<float> choice (std::string_view text, const std::string_view* choices, std::size_t numChoices)
{
    text = trim (text);
    for (std::size_t i = 0; i < numChoices; ++i)
        if (equalsIgnoringCase (text, choices[i]))
            return (float) i;
    const auto n = splitNumber (text);
    if (n && n->unit.empty() && n->value >= 0.0f && n->value <= (float) numChoices - 1.0f && n->value == std::round (n->value))
        return n->value;
    return std::nullopt;
}
} // namespace

std::string format (ValueFormat format, float value, int decimals, const std::string_view* choices,
                    std::size_t numChoices)
{
    switch (format)
    {
        case ValueFormat::decibels:
            return fixed (value, decimals) + " dB";
        case ValueFormat::percent:
            return fixed (value, decimals) + " %";
        case ValueFormat::frequency:
            // The switch to kHz follows the value as written, so 999.7 Hz reads "1.00 kHz".
            if (std::round (value * std::pow (10.0, decimals)) >= 1000.0 * std::pow (10.0, decimals))
                return fixed (value / 1000.0, 2) + " kHz";
            return fixed (value, decimals) + " Hz";
        case ValueFormat::onOff:
            return value > 0.5f ? "On" : "Off";
        case ValueFormat::choice:
        {
            const auto index = (long) std::lround (value);
            if (choices != nullptr && index >= 0 && (std::size_t) index < numChoices)
                return std::string (choices[index]);
            return fixed (value, 0);
        }
    }
    return fixed (value, 2);
}

std::optional<float> parse (ValueFormat format, std::string_view text, const std::string_view* choices,
                            std::size_t numChoices)
{
    switch (format)
    {
        case ValueFormat::decibels:
            return numberWithUnit (text, "dB");
        case ValueFormat::percent:
            return numberWithUnit (text, "%");
        case ValueFormat::frequency:
            return frequency (text);
        case ValueFormat::onOff:
            return onOff (text);
        case ValueFormat::choice:
            return choice (text, choices, numChoices);
    }
    return std::nullopt;
}
} // namespace vk::ParameterText

#pragma once

#include "engine/EngineParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace vk
{
// A framework parameter (float, bool or choice) that takes its short name, unit and value texts
// from its row of the parameter table. Hosts ask for the name at the length they can show (the
// VST3 wrapper asks for 128 characters for the title and 8 for the short title): a short
// title's length, or any length the full name doesn't fit, gets the short name.
template <typename Base>
class TableParameter final : public Base
{
public:
    template <typename... Args>
    TableParameter (const ParameterInfo& rowIn, Args&&... args)
        : Base (std::forward<Args> (args)...),
          row (rowIn)
    {
    }

    juce::String getName (int maximumStringLength) const override
    {
        constexpr int shortTitleLength = 8;
        if (maximumStringLength > shortTitleLength && this->name.length() <= maximumStringLength)
            return this->name;
        return toJuce (row.shortName).substring (0, maximumStringLength);
    }

    juce::String getLabel() const override { return toJuce (row.unit); }

    juce::String getText (float normalisedValue, int maximumStringLength) const override
    {
        const auto text = juce::String (row.toText (this->convertFrom0to1 (normalisedValue)));
        return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
    }

    // Text that isn't a value leaves the parameter where it is.
    float getValueForText (const juce::String& text) const override
    {
        if (const auto v = row.fromText (text.toStdString()))
            return this->convertTo0to1 (*v);
        // The framework classes keep getValue private; the interface's is public.
        return static_cast<const juce::AudioProcessorParameter*> (this)->getValue();
    }

private:
    static juce::String toJuce (std::string_view s) { return juce::String (s.data(), s.size()); }

    const ParameterInfo row;
};
} // namespace vk

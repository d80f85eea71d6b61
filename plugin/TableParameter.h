#pragma once

#include "engine/EngineParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <type_traits>
#include <utility>

namespace vk
{
// A parameter a format wrapper can set from the host's audio thread without the framework's
// listener calls, which lock and may allocate: the value is stored at once and the listeners (the
// parameter tree, an editor's controls, the wrapper's own mirror) hear of it later, on the message
// thread.
class AudioThreadSettable
{
public:
    virtual ~AudioThreadSettable() = default;

    // Audio thread: stores a normalised value; lock- and allocation-free.
    virtual void setValueFromAudioThread (float normalisedValue) noexcept = 0;
    // Message thread: whether a value set that way still has to be announced (and forgets it).
    virtual bool takePendingAnnouncement() noexcept = 0;
    // Any thread: the value in the parameter's own units, as the engine reads it.
    virtual float getPlainValue() const noexcept = 0;
};

// A framework parameter (float, bool or choice) that takes its short name, unit and value texts
// from its row of the parameter table. Hosts ask for the name at the length they can show (the
// VST3 wrapper asks for 128 characters for the title and 8 for the short title): a short
// title's length, or any length the full name doesn't fit, gets the short name.
template <typename Base>
class TableParameter final : public Base,
                             public AudioThreadSettable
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

    void setValueFromAudioThread (float normalisedValue) noexcept override
    {
        // The framework classes keep setValue private; the interface's is public.
        static_cast<juce::AudioProcessorParameter*> (this)->setValue (normalisedValue);
        pendingAnnouncement.store (true, std::memory_order_release);
    }

    bool takePendingAnnouncement() noexcept override
    {
        return pendingAnnouncement.exchange (false, std::memory_order_acq_rel);
    }

    float getPlainValue() const noexcept override
    {
        if constexpr (std::is_same_v<Base, juce::AudioParameterBool>)
            return this->get() ? 1.0f : 0.0f;
        else if constexpr (std::is_same_v<Base, juce::AudioParameterChoice>)
            return (float) this->getIndex();
        else
            return this->get();
    }

private:
    static juce::String toJuce (std::string_view s) { return juce::String (s.data(), s.size()); }

    const ParameterInfo row;
    std::atomic<bool> pendingAnnouncement { false };
};
} // namespace vk

#include "plugin/PluginProcessor.h"

#include "plugin/PluginEditor.h"
#include "plugin/TableParameter.h"
#include "plugin/ValueTreeBlob.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
// How often the message thread looks for a latency change noted by the audio thread.
constexpr int latencyPollMs = 10;
constexpr const char* separationModeId = "separationMode";
} // namespace

VornKetraAudioProcessor::VornKetraAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Harmonic", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Ketra", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        rawParameters[i] = parameters.getRawParameterValue (juce::String (table[i].id.data(), table[i].id.size()));
    startTimer (latencyPollMs);
}

VornKetraAudioProcessor::~VornKetraAudioProcessor()
{
    stopTimer();
}

juce::AudioProcessorValueTreeState::ParameterLayout VornKetraAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& info : parameterTable())
    {
        const juce::ParameterID id { juce::String (info.id.data(), info.id.size()), stateVersion };
        const juce::String name (info.name.data(), info.name.size());
        if (info.isToggle)
            layout.add (std::make_unique<TableParameter<juce::AudioParameterBool>> (info, id, name, info.defaultValue > 0.5f));
        else if (info.numChoices > 0)
        {
            juce::StringArray choices;
            for (size_t i = 0; i < info.numChoices; ++i)
                choices.add (juce::String (info.choices[i].data(), info.choices[i].size()));
            layout.add (std::make_unique<TableParameter<juce::AudioParameterChoice>> (info, id, name, choices,
                                                                                       (int) info.defaultValue));
        }
        else
            layout.add (std::make_unique<TableParameter<juce::AudioParameterFloat>> (
                info, id, name, juce::NormalisableRange<float> (info.minValue, info.maxValue, info.step), info.defaultValue));
    }
    return layout;
}

EngineParameters VornKetraAudioProcessor::readParameters() const noexcept
{
    EngineParameters p;
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        table[i].set (p, rawParameters[i]->load (std::memory_order_relaxed));
    return p;
}

bool VornKetraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != out || layouts.inputBuses.size() != 1)
        return false;
    // The part outputs are off, or shaped like the main one.
    for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
        if (! layouts.outputBuses[bus].isDisabled() && layouts.outputBuses[bus] != out)
            return false;
    return true;
}

void VornKetraAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const int fftSize = VornKetraEngine::fftSizeFor (newSampleRate);
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        std::lock_guard<std::mutex> lock (listenerMutex);
        if (sampleRateChangeListener)
            sampleRateChangeListener (sampleRate, fftSize / 2 + 1);
    }

    engine.setParameters (readParameters());
    engine.prepare (newSampleRate, maximumBlockSize, getTotalNumInputChannels());
    engineLatency = engine.getLatencySamples();
    // Tells the host when the value changes (and only then), with the latency flag.
    setLatencySamples (engineLatency);
}

void VornKetraAudioProcessor::releaseResources() {}

int VornKetraAudioProcessor::getLatency (int /*blockSize*/) const
{
    // The frame engine's delay is constant whatever the host's block sizes (see OverlapAdd).
    return engine.getLatencySamples();
}

void VornKetraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void VornKetraAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void VornKetraAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();
    for (int c = numInputs; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    engine.setParameters (readParameters());
    engine.setBypassed (bypassed);
    engineLatency.store (engine.getLatencySamples(), std::memory_order_relaxed);

    const int numChannels = std::min (numInputs, buffer.getNumChannels());
    std::array<float*, VornKetraEngine::maxChannels> harmonic {}, ketra {};
    StemOutputs stems;
    if (partBusChannels (buffer, harmonicBus, numChannels, harmonic.data()))
        stems.harmonic = harmonic.data();
    if (partBusChannels (buffer, ketraBus, numChannels, ketra.data()))
        stems.ketra = ketra.data();
    engine.process (buffer.getArrayOfWritePointers(), numChannels, numSamples, stems);
}

bool VornKetraAudioProcessor::partBusChannels (juce::AudioBuffer<float>& buffer, int busIndex, int numChannels,
                                               float** channels) noexcept
{
    const auto* bus = getBus (false, busIndex);
    if (bus == nullptr || ! bus->isEnabled() || bus->getNumberOfChannels() < numChannels || numChannels <= 0)
        return false;
    const int first = getChannelIndexInProcessBlockBuffer (false, busIndex, 0);
    if (first < 0 || first + numChannels > buffer.getNumChannels())
        return false;
    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (first + c);
    return true;
}

void VornKetraAudioProcessor::timerCallback()
{
    const int latency = engineLatency.load (std::memory_order_relaxed);
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

bool VornKetraAudioProcessor::getBuffers (std::vector<float>* noise, std::vector<float>* harmo, std::vector<float>* sum)
{
    return engine.getDisplayTap().read (noise, harmo, sum);
}

void VornKetraAudioProcessor::setSampleRateChangeListener (std::function<void (double, int)> listener)
{
    std::lock_guard<std::mutex> lock (listenerMutex);
    sampleRateChangeListener = std::move (listener);
}

void VornKetraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState().createCopy();
    state.setProperty ("version", stateVersion, nullptr);
    juce::MemoryOutputStream stream (destData, true);
    state.writeToStream (stream);
}

void VornKetraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! ValueTreeBlob::isReadable (data, (size_t) sizeInBytes))
        return;

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    const auto loaded = juce::ValueTree::readFromStream (stream);
    if (! loaded.isValid() || loaded.getType() != parameters.state.getType()
        || (int) loaded.getProperty ("version", 0) != stateVersion)
        return;

    // Take only what we know from the blob, so a damaged project can't plant a NaN or drop a
    // parameter: unknown children are ignored, unusable values keep the current setting.
    auto merged = parameters.copyState().createCopy();
    for (const auto& child : loaded)
    {
        if (! child.hasType ("PARAM"))
            continue;
        const auto id = child.getProperty ("id").toString();
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id));
        const auto& value = child.getProperty ("value");
        if (param == nullptr || ! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool()))
            continue;
        const auto v = (float) (double) value;
        if (! std::isfinite (v))
            continue;
        auto target = merged.getChildWithProperty ("id", id);
        if (target.isValid())
            target.setProperty ("value", param->getNormalisableRange().snapToLegalValue (v), nullptr);
    }
    // Projects saved before the separation mode existed keep the sound they were made with.
    if (! loaded.getChildWithProperty ("id", separationModeId).isValid())
        merged.getChildWithProperty ("id", separationModeId).setProperty ("value", (int) SeparationMode::classic, nullptr);

    merged.setProperty ("version", stateVersion, nullptr);
    parameters.replaceState (merged);
}

juce::AudioProcessorEditor* VornKetraAudioProcessor::createEditor()
{
    return new VornKetraAudioProcessorEditor (*this);
}
} // namespace vk

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vk::VornKetraAudioProcessor();
}

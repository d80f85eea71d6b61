/*
 * Hosts the engine as an audio plug-in. The parameters come from one table, one parameter per row,
 * and on each block the audio thread reads their plain values into an EngineParameters struct for
 * the engine. Changes noted on the audio thread (parameters set there, presets asked for there,
 * latency changes) are kept in atomics and flags that a 10 ms message-thread timer acts on. The
 * main bus is processed in place. Each of the two optional part outputs is written directly when
 * its channel count matches the main bus; otherwise it goes through a scratch buffer and is then
 * downmixed or duplicated. State is saved as the parameter tree plus a version and the program,
 * and is restored by merging only known, finite values.
 */
#include "plugin/PluginProcessor.h"

#include "engine/FactoryPresets.h"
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
// The state's record of the current program; builds that don't know it ignore it.
constexpr const char* programProperty = "program";
} // namespace

VornKetraAudioProcessor::VornKetraAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Harmonic", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Ketra", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // Index i in both arrays is row i of the table, the same order createParameterLayout added
    // them in.
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const juce::String id (table[i].id.data(), table[i].id.size());
        tableParameters[i] = parameters.getParameter (id);
        settableParameters[i] = dynamic_cast<AudioThreadSettable*> (tableParameters[i]);
        // Each parameter is a TableParameter, so the cast is expected to find the audio-thread
        // setter.
        jassert (settableParameters[i] != nullptr);
    }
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
        const juce::ParameterID id { juce::String (info.id.data(), info.id.size()), parameterIdVersion };
        const juce::String name (info.name.data(), info.name.size());
        // A toggle defaults to on when its default is above 0.5; a choice takes its default as an
        // index truncated to int, so 1.0 selects the second choice.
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

EngineParameters VornKetraAudioProcessor::getParameterValues() const noexcept
{
    // Called on the audio thread once per block, so it only reads plain values and writes them
    // into the struct through each row's setter.
    EngineParameters p;
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        table[i].set (p, settableParameters[i]->getPlainValue());
    return p;
}

bool VornKetraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Accepted layouts: main mono or stereo with exactly one input bus of the same set. Part
    // outputs may be off, mono or stereo independently, for example stereo main with a mono
    // Harmonic bus. Mono main with stereo input is rejected.
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    const auto& out = layouts.getMainOutputChannelSet();
    if (! monoOrStereo (out))
        return false;
    // Each channel is processed on its own: the main input must match the main output.
    if (layouts.getMainInputChannelSet() != out || layouts.inputBuses.size() != 1)
        return false;
    // A part output is off, mono or stereo whatever the main bus is: it gets its part downmixed
    // or duplicated.
    for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
        if (! layouts.outputBuses[bus].isDisabled() && ! monoOrStereo (layouts.outputBuses[bus]))
            return false;
    return true;
}

void VornKetraAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const int fftSize = VornKetraEngine::fftSizeFor (newSampleRate);
    // The listener runs only when the rate really changes, under the same mutex that
    // setSampleRateChangeListener takes, so it cannot be replaced while it runs.
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        std::lock_guard<std::mutex> lock (listenerMutex);
        if (sampleRateChangeListener)
            sampleRateChangeListener (sampleRate, fftSize / 2 + 1);
    }

    // The engine has the current values before prepare, so it prepares with them.
    engine.setParameters (getParameterValues());
    engine.prepare (newSampleRate, maximumBlockSize, getTotalNumInputChannels());
    engineLatency = engine.getLatencySamples();

    // At least one sample, so the scratch buffers exist even if the host announces a block size of
    // 0.
    const int scratchLength = std::max (1, maximumBlockSize);
    // Two channels per part: part p uses scratch channels 2p and 2p + 1.
    partScratch.setSize (2 * VornKetraEngine::maxChannels, scratchLength);
    precisionScratch.setSize (std::max ({ 1, getTotalNumInputChannels(), getTotalNumOutputChannels() }), scratchLength);
    // Tells the host when the value changes (and only then), with the latency flag.
    setLatencySamples (engineLatency);
}

void VornKetraAudioProcessor::releaseResources() {}

int VornKetraAudioProcessor::getLatency() const noexcept
{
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

void VornKetraAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processDouble (buffer, false);
}

void VornKetraAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processDouble (buffer, true);
}

void VornKetraAudioProcessor::processDouble (juce::AudioBuffer<double>& buffer, bool bypassed) noexcept
{
    // Channels beyond the scratch width are silenced rather than processed.
    const int numChannels = std::min (buffer.getNumChannels(), precisionScratch.getNumChannels());
    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    // In pieces of the prepared size, should a host send a longer block than it announced.
    const int capacity = precisionScratch.getNumSamples();
    for (int start = 0; start < buffer.getNumSamples();)
    {
        const int n = std::min (capacity, buffer.getNumSamples() - start);
        for (int c = 0; c < numChannels; ++c)
        {
            const double* in = buffer.getReadPointer (c, start);
            float* out = precisionScratch.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                out[i] = (float) in[i];
        }

        juce::AudioBuffer<float> view (precisionScratch.getArrayOfWritePointers(), numChannels, n);
        // Runs the float path on a view of the scratch channels, then copies the result back into
        // the double buffer at the same offset.
        process (view, bypassed);

        for (int c = 0; c < numChannels; ++c)
        {
            const float* in = precisionScratch.getReadPointer (c);
            double* out = buffer.getWritePointer (c, start);
            for (int i = 0; i < n; ++i)
                out[i] = (double) in[i];
        }
        start += n;
    }
}

void VornKetraAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Output channels without a matching input hold no input signal, so they are cleared before
    // the engine writes into them.
    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();
    for (int c = numInputs; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    // Recorded for isAudioThread, which compares the caller's thread with this id.
    audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    engine.setParameters (getParameterValues());
    engine.setBypassed (bypassed);
    // Published for timerCallback, which reports it to the host from the message thread.
    engineLatency.store (engine.getLatencySamples(), std::memory_order_relaxed);

    const int numChannels = std::min ({ numInputs, buffer.getNumChannels(), VornKetraEngine::maxChannels });
    if (numChannels <= 0)
        return;

    // A part that is off, not connected, or has no room to convert in returns numChannels 0; its
    // pointer stays null in stemPointers.
    PartBus parts[] = { findPartBus (buffer, harmonicBus, numChannels), findPartBus (buffer, ketraBus, numChannels) };
    const bool anyConverted = parts[0].converted || parts[1].converted;

    // A converted part is made in partScratch, so the block runs in pieces of its size.
    const int capacity = anyConverted ? partScratch.getNumSamples() : numSamples;
    for (int start = 0; start < numSamples;)
    {
        const int n = std::min (capacity, numSamples - start);
        std::array<float*, VornKetraEngine::maxChannels> main {};
        std::array<float*, VornKetraEngine::maxChannels> stemChannels[2] {};
        float* const* stemPointers[2] {};
        for (int c = 0; c < numChannels; ++c)
            main[(size_t) c] = buffer.getWritePointer (c, start);

        for (int p = 0; p < 2; ++p)
        {
            if (parts[p].numChannels == 0)
                continue;
            for (int c = 0; c < numChannels; ++c)
                stemChannels[p][(size_t) c] = parts[p].converted ? partScratch.getWritePointer (2 * p + c)
                                                                 : parts[p].channels[(size_t) c] + start;
            stemPointers[p] = stemChannels[p].data();
        }

        engine.process (main.data(), numChannels, n, { stemPointers[0], stemPointers[1] });

        for (int p = 0; p < 2; ++p)
        {
            if (! parts[p].converted)
                continue;
            const float* a = partScratch.getReadPointer (2 * p);
            // Only channel 2p of the scratch holds the mono part, and it is copied into every
            // channel of the part bus.
            if (numChannels == 1) // a mono part on a stereo bus: the same in both
                for (int c = 0; c < parts[p].numChannels; ++c)
                    std::copy_n (a, n, parts[p].channels[(size_t) c] + start);
            else // a stereo part on a mono bus: the mid
            {
                const float* b = partScratch.getReadPointer (2 * p + 1);
                float* out = parts[p].channels[0] + start;
                for (int i = 0; i < n; ++i)
                    out[i] = 0.5f * (a[i] + b[i]);
            }
        }
        start += n;
    }
}

VornKetraAudioProcessor::PartBus VornKetraAudioProcessor::findPartBus (juce::AudioBuffer<float>& buffer, int busIndex,
                                                                       int mainChannels) noexcept
{
    PartBus part;
    const auto* bus = getBus (false, busIndex);
    // The connected set is a bit mask indexed by bus: the bus counts only when bit 1u << busIndex
    // is set.
    if (bus == nullptr || ! bus->isEnabled() || (connectedOutputBuses.load (std::memory_order_relaxed) & (1u << busIndex)) == 0)
        return part;
    const int numChannels = std::min (bus->getNumberOfChannels(), (int) part.channels.size());
    const int first = getChannelIndexInProcessBlockBuffer (false, busIndex, 0);
    // Rejects a bus whose channels would reach past the end of the buffer the host passed.
    if (numChannels <= 0 || first < 0 || first + numChannels > buffer.getNumChannels())
        return part;
    for (int c = 0; c < numChannels; ++c)
        part.channels[(size_t) c] = buffer.getWritePointer (first + c);
    part.numChannels = numChannels;
    // Converted whenever the part's width differs from the main width, for example a mono part bus
    // under a stereo main bus.
    part.converted = numChannels != mainChannels;
    // Before the first prepareToPlay there is no room to convert in.
    if (part.converted && partScratch.getNumSamples() == 0)
        part.numChannels = 0;
    return part;
}

void VornKetraAudioProcessor::announceHostChanges()
{
    for (size_t i = 0; i < tableParameters.size(); ++i)
    {
        // Only parameters whose value was set from the audio thread since the last call are
        // announced, and each one only once.
        if (! settableParameters[i]->takePendingAnnouncement())
            continue;
        auto* param = tableParameters[i];
        const auto announce = [] (void* p)
        {
            auto* parameter = static_cast<juce::AudioProcessorParameter*> (p);
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
        };
        // Inside the format wrapper's scope for a host's change, where there is one, so that it
        // isn't sent back to the host as an edit.
        if (vornKetraHostChangeScope != nullptr)
            vornKetraHostChangeScope (announce, param);
        else
            announce (param);
    }
}

void VornKetraAudioProcessor::timerCallback()
{
    announceHostChanges();

    // exchange clears the request, so a preset asked for on the audio thread is loaded once, here
    // on the message thread.
    if (const int program = pendingProgram.exchange (-1); program >= 0)
        loadPreset (program);

    const int latency = engineLatency.load (std::memory_order_relaxed);
    // The host is told only when the latency differs from what it was last told.
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

int VornKetraAudioProcessor::getNumPrograms()
{
    return (int) factoryPresets().size();
}

int VornKetraAudioProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

const juce::String VornKetraAudioProcessor::getProgramName (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return {};
    const auto name = factoryPresets()[(size_t) index].name;
    return juce::String (name.data(), name.size());
}

void VornKetraAudioProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;
    currentProgram = index;

    // On the audio thread the load is deferred to the timer; anywhere else it happens now, and any
    // deferred request is dropped so an older one cannot overwrite this one.
    if (isAudioThread())
    {
        pendingProgram = index;
        return;
    }
    pendingProgram = -1;
    loadPreset (index);
}

bool VornKetraAudioProcessor::isAudioThread() const noexcept
{
    // Not the message manager's own check, which locks. A host that runs the audio on its message
    // thread gets the preset at once.
    const auto thisThread = juce::Thread::getCurrentThreadId();
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return thisThread == audioThread.load (std::memory_order_relaxed)
           && (messageManager == nullptr || messageManager->getCurrentMessageThread() != thisThread);
}

void VornKetraAudioProcessor::chooseProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;
    currentProgram = index;
    pendingProgram = -1;
    loadPreset (index);
    // Tells the host the program changed, which setCurrentProgram does not do because the host
    // made that change itself.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void VornKetraAudioProcessor::loadPreset (int index)
{
    const auto& values = factoryPresets()[(size_t) index].values;
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto& param = *tableParameters[i];
        // Each value is wrapped in its own gesture, so the host records the preset as edits.
        param.beginChangeGesture();
        // The row's getter gives the plain value from the preset, which is converted to the 0 to 1
        // range the host expects.
        param.setValueNotifyingHost (param.convertTo0to1 (table[i].get (values)));
        param.endChangeGesture();
    }
}

bool VornKetraAudioProcessor::getBuffers (std::vector<float>* ketra, std::vector<float>* harmonic, std::vector<float>* output)
{
    return engine.getDisplayTap().read (ketra, harmonic, output);
}

void VornKetraAudioProcessor::setSampleRateChangeListener (std::function<void (double, int)> listener)
{
    std::lock_guard<std::mutex> lock (listenerMutex);
    sampleRateChangeListener = std::move (listener);
}

void VornKetraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The parameter tree learns of a host's latest changes before it is copied.
    announceHostChanges();
    // createCopy keeps the version and program properties off the live tree.
    auto state = parameters.copyState().createCopy();
    state.setProperty ("version", stateVersion, nullptr);
    state.setProperty (programProperty, getCurrentProgram(), nullptr);
    juce::MemoryOutputStream stream (destData, true);
    state.writeToStream (stream);
}

void VornKetraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The parameter tree compares the state with the values it knows of: it must know of a
    // host's latest changes, or it keeps a value the state sets back.
    announceHostChanges();

    // The blob is checked before it is parsed; an empty, null or unreadable one leaves the state
    // unchanged.
    if (data == nullptr || sizeInBytes <= 0 || ! ValueTreeBlob::isReadable (data, (size_t) sizeInBytes))
        return;

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    const auto loaded = juce::ValueTree::readFromStream (stream);
    // A state with a different root type or version is ignored as a whole.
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
        // Only numbers and booleans are used: a string value such as "0.5" is skipped and the
        // current setting stays.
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
    const auto& mode = parameterFor<&EngineParameters::separationMode>().id;
    const juce::String separationModeId (mode.data(), mode.size());
    // A state with no separation-mode entry gets the classic mode instead of the current one.
    if (! loaded.getChildWithProperty ("id", separationModeId).isValid())
        merged.getChildWithProperty ("id", separationModeId).setProperty ("value", (int) SeparationMode::classic, nullptr);

    merged.setProperty ("version", stateVersion, nullptr);
    // A preset asked for on another thread before this state arrived must not land on top of it.
    pendingProgram = -1;
    parameters.replaceState (merged);

    // The program saved with the state, so that a host sending it again after the restore
    // changes nothing; older states get the preset their values are, or the first.
    const auto& saved = loaded.getProperty (programProperty);
    // For example, a saved program of 3 is restored when there are at least four presets.
    // Otherwise the program is the factory preset whose values match the restored ones, or 0 when
    // none match.
    if (saved.isInt() && juce::isPositiveAndBelow ((int) saved, getNumPrograms()))
        currentProgram = (int) saved;
    else
        currentProgram = (int) matchingFactoryPreset (getParameterValues()).value_or (0);
}

juce::AudioProcessorEditor* VornKetraAudioProcessor::createEditor()
{
    // The caller takes ownership of the new editor.
    return new VornKetraAudioProcessorEditor (*this);
}
} // namespace vk

// Returns false for a parameter that has no audio-thread setter, leaving it to the caller to set
// it some other way.
bool vornKetraSetValueFromAudioThread (juce::AudioProcessorParameter& parameter, float normalisedValue) noexcept
{
    if (auto* settable = dynamic_cast<vk::AudioThreadSettable*> (&parameter))
    {
        settable->setValueFromAudioThread (normalisedValue);
        return true;
    }
    return false;
}

// Null until it is set from outside this file; while it is null, announceHostChanges notifies
// listeners directly.
void (*vornKetraHostChangeScope) (void (*announce) (void*), void* context) = nullptr;

// Processors of any other type are ignored.
void vornKetraSetConnectedOutputBuses (juce::AudioProcessor& processor, uint32_t connectedBuses) noexcept
{
    if (auto* p = dynamic_cast<vk::VornKetraAudioProcessor*> (&processor))
        p->setConnectedOutputBuses (connectedBuses);
}

// The framework calls this to create the processor; the caller takes ownership.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vk::VornKetraAudioProcessor();
}

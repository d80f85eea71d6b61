#include "plugin/PluginProcessor.h"

#include "dsp/BufProcessor.h"
#include "dsp/CrossoverSplitterNBands.h"
#include "dsp/Delay.h"
#include "dsp/OverlapAdd.h"
#include "dsp/Utils.h"
#include "plugin/PluginEditor.h"
#include "plugin/ValueTreeBlob.h"
#include "separation/KetraProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int overlap = 4;
constexpr float gainSmoothTimeMs = 140.0f;
constexpr float wetFreqSmoothTimeMs = 140.0f / 256.0f;
constexpr float minSplitFreq = 20.0f;

// Anything beyond +60 dBFS is damage, not audio: clamping it (and zeroing NaN and Inf) at the
// door keeps every recursive state downstream (smoothers, tracker, soft-mask history, biquads)
// finite, so one bad sample can't silence the plug-in until it is reloaded.
constexpr float inputLimit = 1000.0f;

int fftSizeFor (double sampleRate)
{
    return Utils::nearestPowerOfTwo ((int) (sampleRate / 23.0));
}

template <typename T>
void deleteAll (std::vector<T*>& objects)
{
    for (auto* o : objects)
        delete o;
    objects.clear();
}
} // namespace

VornKetraAudioProcessor::VornKetraAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    wetFreqSmoother = new ParamSmoother (minSplitFreq, wetFreqSmoothTimeMs, 44100.0f);

    thresholdParam = parameters.getRawParameterValue ("threshold");
    mixParam = parameters.getRawParameterValue ("harmoKetraMix");
    outGainParam = parameters.getRawParameterValue ("outGain");
    smartResynthParam = parameters.getRawParameterValue ("smartResynth");
    wetFreqParam = parameters.getRawParameterValue ("wetFreq");
    wetGainParam = parameters.getRawParameterValue ("wetGain");
}

VornKetraAudioProcessor::~VornKetraAudioProcessor()
{
    deletePerChannelObjects();
    delete wetFreqSmoother;
}

juce::AudioProcessorValueTreeState::ParameterLayout VornKetraAudioProcessor::createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    auto floatParam = [] (const char* id, const char* name, float lo, float hi, float def)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, stateVersion }, name,
                                                            Range (lo, hi, 0.01f), def);
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParam ("threshold", "Threshold", -120.0f, 0.0f, -100.0f));
    layout.add (floatParam ("harmoKetraMix", "Harmo Ketra Mix", -100.0f, 100.0f, 0.0f));
    layout.add (floatParam ("outGain", "Out Gain", -12.0f, 12.0f, 0.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "smartResynth", stateVersion },
                                                            "Smart Resynth", false));
    layout.add (floatParam ("wetFreq", "Wet Freq", 20.0f, 20000.0f, 20.0f));
    layout.add (floatParam ("wetGain", "Wet Gain", -12.0f, 12.0f, 0.0f));
    return layout;
}

bool VornKetraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void VornKetraAudioProcessor::deletePerChannelObjects()
{
    deleteAll (overlapAdds);
    deleteAll (ketraProcessors);
    deleteAll (displayOverlapAdds);
    deleteAll (bufProcessors);
    deleteAll (outGainSmoothers);
    deleteAll (wetGainSmoothers);
    deleteAll (drySplitters);
    deleteAll (wetSplitters);
    deleteAll (delays);
}

void VornKetraAudioProcessor::buildPerChannelObjects (int numChannels, int newFftSize)
{
    deletePerChannelObjects();
    const auto rate = (float) sampleRate;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* ketra = new KetraProcessor (newFftSize, overlap, rate);
        ketra->setThreshold (-100.0f);
        ketra->setEnableSum (false);
        ketraProcessors.push_back (ketra);

        auto* engine = new OverlapAdd (newFftSize, overlap, true, true);
        engine->addProcessor (ketra);
        overlapAdds.push_back (engine);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto* buf = new BufProcessor();
        bufProcessors.push_back (buf);
        auto* engine = new OverlapAdd (newFftSize, overlap, true, false);
        engine->addProcessor (buf);
        displayOverlapAdds.push_back (engine);
    }

    float cutoff = minSplitFreq;
    for (int c = 0; c < numChannels; ++c)
        drySplitters.push_back (new CrossoverSplitterNBands (2, &cutoff, rate));
    for (int c = 0; c < numChannels; ++c)
        wetSplitters.push_back (new CrossoverSplitterNBands (2, &cutoff, rate));
    const float wetFreq = wetFreqParam->load();
    if (wetFreq >= minSplitFreq)
        setSplitFreq (wetFreq);
    for (int c = 0; c < numChannels; ++c)
        delays.push_back (new Delay ((float) newFftSize));

    for (int c = 0; c < numChannels; ++c)
        outGainSmoothers.push_back (new ParamSmoother (1.0f, gainSmoothTimeMs, rate));
    for (int c = 0; c < numChannels; ++c)
        wetGainSmoothers.push_back (new ParamSmoother (1.0f, gainSmoothTimeMs, rate));
}

void VornKetraAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const int numChannels = getTotalNumInputChannels();
    fftSize = fftSizeFor (newSampleRate);

    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        std::lock_guard<std::mutex> lock (listenerMutex);
        if (sampleRateChangeListener)
            sampleRateChangeListener (sampleRate, fftSize / 2 + 1);
    }

    if ((size_t) numChannels != overlapAdds.size())
        buildPerChannelObjects (numChannels, fftSize);

    const auto rate = (float) sampleRate;
    // A rebuilt or re-sized processor starts in the current mask mode, so the latency reported
    // below is the one the audio will really have.
    const bool softMasks = smartResynthParam->load() > 0.5f;
    useSoftMasks = softMasks;

    for (size_t c = 0; c < overlapAdds.size(); ++c)
    {
        overlapAdds[c]->setFftSize (fftSize);
        overlapAdds[c]->setOverlap (overlap);
        ketraProcessors[c]->reset (fftSize, overlap, rate);
        ketraProcessors[c]->setUseSoftMasks (softMasks);
        overlapAdds[c]->reset();
        displayOverlapAdds[c]->setFftSize (fftSize);
        displayOverlapAdds[c]->setOverlap (overlap);
    }

    const float outGain = Utils::DBToAmp (outGainParam->load());
    for (auto* s : outGainSmoothers)
        s->resetTo (outGain, rate);
    const float wetGain = Utils::DBToAmp (wetGainParam->load());
    for (auto* s : wetGainSmoothers)
        s->resetTo (wetGain, rate);
    const float wetFreq = wetFreqParam->load();
    if (wetFreq >= minSplitFreq)
        setSplitFreq (wetFreq);
    wetFreqSmoother->resetTo (wetFreq, rate);

    reportLatency (maximumBlockSize);

    // The engines restart from silence, so the wet band does too: the delay lines are cleared
    // and the splitters replaced by copies, whose filters start from zero. Memories from the old
    // stream (and the old rate's coefficients) would otherwise ring into the new one.
    for (auto* d : delays)
        d->reset();
    for (auto* list : { &drySplitters, &wetSplitters })
        for (auto*& s : *list)
        {
            auto* fresh = new CrossoverSplitterNBands (*s);
            delete s;
            s = fresh;
            s->reset (rate);
        }

    // Working buffers hold one slice of at most fftSize samples (blocks are cut into slices).
    for (auto* v : { &inSlice, &outSlice, &dryBands[0], &dryBands[1], &wetBands[0], &wetBands[1] })
        v->reserve ((size_t) fftSize);
    for (auto* v : { &noiseBuffer, &harmoBuffer, &sumBuffer })
        v->reserve ((size_t) (fftSize / 2 + 1));
}

void VornKetraAudioProcessor::releaseResources() {}

int VornKetraAudioProcessor::getLatency (int /*blockSize*/) const
{
    if (overlapAdds.empty())
        return 0;
    // The engine's delay is constant whatever the host's block sizes (see OverlapAdd).
    return overlapAdds[0]->getLatencySamples() + ketraProcessors[0]->getLatency();
}

void VornKetraAudioProcessor::reportLatency (int hostBlockSize)
{
    const int latency = getLatency (hostBlockSize);
    // Tells the host when the value changes (and only then), with the latency flag.
    setLatencySamples (latency);
    for (auto* d : delays)
        d->setDelay ((float) latency);
}

void VornKetraAudioProcessor::setSplitFreq (float hz)
{
    if (hz < minSplitFreq)
        return;
    for (auto* s : drySplitters)
        s->setCutoffFreq (0, hz);
    for (auto* s : wetSplitters)
        s->setCutoffFreq (0, hz);
}

void VornKetraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();
    for (int c = numInputs; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    const float threshold = thresholdParam->load();
    const float mixPercent = mixParam->load();
    const float outGainDB = outGainParam->load();
    const bool softMasks = smartResynthParam->load() > 0.5f;
    const float wetFreq = wetFreqParam->load();
    const float wetGainDB = wetGainParam->load();

    const auto mix = (float) (-((double) mixPercent * 0.01));
    const float outGain = Utils::DBToAmp (outGainDB);
    const float wetGain = Utils::DBToAmp (wetGainDB);

    const int channels = std::min (numInputs, (int) overlapAdds.size());
    for (int c = 0; c < channels; ++c)
    {
        ketraProcessors[(size_t) c]->setThreshold (threshold);
        ketraProcessors[(size_t) c]->setMix (mix);
        ketraProcessors[(size_t) c]->setUseSoftMasks (softMasks);
    }

    if (softMasks != useSoftMasks)
        reportLatency (numSamples);
    useSoftMasks = softMasks;

    // Wet band: the limit frequency moves one smoothing step per block.
    wetFreqSmoother->setTargetValue (wetFreq);
    if (std::abs (wetFreqSmoother->getCurrentValue() - wetFreq) >= 1e-10f)
    {
        const float hz = wetFreqSmoother->nextValue();
        if (hz >= minSplitFreq)
            setSplitFreq (hz);
    }
    for (auto* s : wetGainSmoothers)
        s->setTargetValue (wetGain);
    for (auto* s : outGainSmoothers)
        s->setTargetValue (outGain);

    this->wetFreqThisBlock = wetFreq;

    // Blocks of any length are cut into slices the engine can take in one call.
    for (int c = 0; c < channels; ++c)
    {
        float* data = buffer.getWritePointer (c);
        for (int start = 0; start < numSamples; start += fftSize)
        {
            const int n = std::min (fftSize, numSamples - start);
            processChannelSlice (c, data + start, data + start, n);
        }
    }

    {
        std::lock_guard<std::mutex> lock (buffersMutex);
        if (! ketraProcessors.empty())
        {
            ketraProcessors[0]->getNoiseBuffer (&noiseBuffer);
            ketraProcessors[0]->getHarmoBuffer (&harmoBuffer);
            bufProcessors[0]->getMagnsBuffer (&sumBuffer);
        }
        newBuffersAvailable = true;
    }
}

void VornKetraAudioProcessor::processChannelSlice (int channel, const float* input, float* output, int numSamples)
{
    const auto c = (size_t) channel;

    inSlice.resize ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        inSlice[(size_t) i] = std::isfinite (x) ? juce::jlimit (-inputLimit, inputLimit, x) : 0.0f;
    }

    overlapAdds[c]->feed (inSlice);
    const int fromQueue = overlapAdds[c]->getOutSamples (&outSlice, numSamples);
    overlapAdds[c]->flushOutSamples (fromQueue);

    applyWetBand (channel, inSlice, outSlice);

    // Only channel 0 is shown; the other channels' display engines would measure for nothing.
    if (channel == 0)
        displayOverlapAdds[c]->feed (outSlice);
    Utils::applyGain (outSlice, &outSlice, outGainSmoothers[c]);

    std::copy (outSlice.begin(), outSlice.end(), output);
}

void VornKetraAudioProcessor::applyWetBand (int channel, std::vector<float>& in, std::vector<float>& out)
{
    if (wetFreqThisBlock < minSplitFreq)
        return;

    const auto c = (size_t) channel;
    // Both splitters of a channel share their cutoff, so they run as one pass.
    CrossoverSplitterNBands::splitPair (*drySplitters[c], in, dryBands, *wetSplitters[c], out, wetBands);
    delays[c]->processSamples (&dryBands[0]);
    Utils::applyGain (wetBands[1], &wetBands[1], wetGainSmoothers[c]);
    Utils::addBuffers (&out, dryBands[0], wetBands[1]);
}

bool VornKetraAudioProcessor::getBuffers (std::vector<float>* noise, std::vector<float>* harmo, std::vector<float>* sum)
{
    if (! newBuffersAvailable.load())
        return false;

    std::lock_guard<std::mutex> lock (buffersMutex);
    *noise = noiseBuffer;
    *harmo = harmoBuffer;
    *sum = sumBuffer;
    newBuffersAvailable = false;
    return true;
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
    merged.setProperty ("version", stateVersion, nullptr);
    parameters.replaceState (merged);
}

juce::AudioProcessorEditor* VornKetraAudioProcessor::createEditor()
{
    return new VornKetraAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornKetraAudioProcessor();
}

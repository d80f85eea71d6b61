#include "renderer/RenderEngine.h"

#include "plugin/PluginProcessor.h"

struct RenderEngine::Impl
{
    // The processor's parameter tree needs JUCE's message manager (but no display); the
    // initialiser is counted, so engines may overlap.
    juce::ScopedJuceInitialiser_GUI juceInit;
    VornKetraAudioProcessor processor;
    juce::MidiBuffer midi;
    int numChannels = 0;
};

RenderEngine::RenderEngine (double sampleRate, int numChannels, int maxBlockSize,
                            const std::map<std::string, float>& parameters)
    : impl (std::make_unique<Impl>())
{
    impl->numChannels = numChannels;
    auto& processor = impl->processor;
    juce::AudioProcessor::BusesLayout layout;
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);

    for (const auto& [id, value] : parameters)
        if (auto* p = processor.parameters.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));

    processor.prepareToPlay (sampleRate, maxBlockSize);
}

RenderEngine::~RenderEngine() = default;

int RenderEngine::getLatencySamples() const
{
    return impl->processor.getLatencySamples();
}

void RenderEngine::process (float* const* channels, int numSamples)
{
    juce::AudioBuffer<float> view (channels, impl->numChannels, numSamples);
    impl->processor.processBlock (view, impl->midi);
}

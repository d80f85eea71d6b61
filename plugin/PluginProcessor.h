#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "dsp/ParamSmoother.h"

class OverlapAdd;
class KetraProcessor;
class BufProcessor;
class CrossoverSplitterNBands;
class Delay;

// The object the host instantiates: buses, the six parameters, saved state, the per-channel
// signal path and the hand-off of channel 0's spectra to the editor.
class VornKetraAudioProcessor : public juce::AudioProcessor
{
public:
    VornKetraAudioProcessor();
    ~VornKetraAudioProcessor() override;

    // Host main thread, never concurrently with processBlock.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    // Host audio thread.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Vorn_Ketra"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // Host main thread.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Message thread (editor timer): copies the latest display spectra of channel 0 if new ones
    // arrived since the last call.
    bool getBuffers (std::vector<float>* noise, std::vector<float>* harmo, std::vector<float>* sum);

    // Message thread; called back on the thread that calls prepareToPlay.
    void setSampleRateChangeListener (std::function<void (double, int)> listener);

    // The latency the processor reports for blocks of at most blockSize samples.
    int getLatency (int blockSize) const;

    // Audio or preparing thread: sets the wet-band limit frequency of every splitter directly.
    void setSplitFreq (float hz);

    juce::AudioProcessorValueTreeState parameters;

    static constexpr int stateVersion = 700;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void deletePerChannelObjects();
    void buildPerChannelObjects (int numChannels, int fftSize);
    void reportLatency (int hostBlockSize);
    void processChannelSlice (int channel, const float* input, float* output, int numSamples);
    void applyWetBand (int channel, std::vector<float>& in, std::vector<float>& out);

    std::vector<OverlapAdd*> overlapAdds;
    std::vector<KetraProcessor*> ketraProcessors;
    std::vector<OverlapAdd*> displayOverlapAdds;
    std::vector<BufProcessor*> bufProcessors;
    bool useSoftMasks = false;
    std::vector<ParamSmoother*> outGainSmoothers;
    std::vector<CrossoverSplitterNBands*> drySplitters;
    std::vector<CrossoverSplitterNBands*> wetSplitters;
    ParamSmoother* wetFreqSmoother = nullptr;
    std::vector<ParamSmoother*> wetGainSmoothers;
    std::vector<Delay*> delays;
    double sampleRate = 0.0;
    std::function<void (double, int)> sampleRateChangeListener;
    std::vector<float> noiseBuffer;
    std::vector<float> harmoBuffer;
    std::vector<float> sumBuffer;
    std::mutex buffersMutex;
    std::atomic<bool> newBuffersAvailable { false };

    // Per-block working buffers, sized in prepareToPlay so the audio thread never allocates.
    std::vector<float> inSlice, outSlice;
    std::vector<float> dryBands[2], wetBands[2];
    int fftSize = 0;
    float wetFreqThisBlock = 20.0f;

    std::atomic<float>* thresholdParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* outGainParam = nullptr;
    std::atomic<float>* smartResynthParam = nullptr;
    std::atomic<float>* wetFreqParam = nullptr;
    std::atomic<float>* wetGainParam = nullptr;

    // Guards the listener between the editor (message thread) and prepareToPlay; never taken
    // on the audio thread.
    std::mutex listenerMutex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornKetraAudioProcessor)
};

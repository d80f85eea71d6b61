#pragma once

#include "engine/VornKetraEngine.h"
#include "plugin/TableParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace vk
{
// The object the host instantiates: buses, the parameters, the factory presets as programs,
// saved state and latency reporting around the GUI-free engine, which does all the audio work.
// Besides the main output it has two optional outputs, "Harmonic" and "Ketra", off unless the
// host turns them on, which carry the two parts of the same analysis.
class VornKetraAudioProcessor : public juce::AudioProcessor,
                                private juce::Timer
{
public:
    VornKetraAudioProcessor();
    ~VornKetraAudioProcessor() override;

    // Host main thread, never concurrently with processBlock.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    // Host audio thread. The framework's wrappers give the host a bypass switch of their own
    // (the VST3 "Bypass" parameter, the LV2 "enabled" port) and call processBlockBypassed while
    // it is on; both run the same path, which fades to the input delayed by the latency.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    // 64-bit hosts: the samples are converted at the edges into float storage that
    // prepareToPlay sized, and run through the same path.
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // The bundles' and hosts' spelling; windows are titled with displayName.
    const juce::String getName() const override { return "Vorn_Ketra"; }
    static constexpr const char* displayName = "Vorn Ketra";
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    // The programs are the factory presets. The current program is the one last loaded, or the
    // one saved with a restored state; editing a parameter doesn't change it.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    // The host loads a preset: one change, in a gesture, per parameter. Called on the thread
    // that runs the audio, the load is only noted there and happens on the message thread within
    // one timer tick (the framework's parameter notifications lock); on any other thread at
    // once. A restored state cancels a load still waiting.
    void setCurrentProgram (int index) override;

    // Message thread: the user chose a preset (editor, standalone menu). Loads it and tells the
    // host that the current program changed, so what it saves with a project stays in step.
    void chooseProgram (int index);

    // Any thread: the parameters' current values.
    EngineParameters getParameterValues() const noexcept;

    // Host main thread.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Message thread (editor timer): copies the latest display spectra of channel 0 if new ones
    // arrived since the last call. Only while the display is active.
    bool getBuffers (std::vector<float>* ketra, std::vector<float>* harmonic, std::vector<float>* output);

    // Message thread: the editor turns the display analysis on while it is open.
    void setDisplayActive (bool active) { engine.getDisplayTap().setActive (active); }

    // Message thread; called back on the thread that calls prepareToPlay.
    void setSampleRateChangeListener (std::function<void (double, int)> listener);

    // Any thread: the latency the current settings give, the same for every block size. What
    // the host was last told (getLatencySamples) can lag it until the message thread reports it.
    int getLatency() const noexcept;

    // Audio thread: which output buses the host has connected (bus b as bit b). A part output
    // that is on but unconnected costs nothing. The LV2 client reports this before each block;
    // every other format connects every bus that is on.
    void setConnectedOutputBuses (uint32_t buses) noexcept { connectedOutputBuses.store (buses, std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState parameters;

    // The saved state's format: a blob of another version is ignored. The parameter IDs carry
    // their own version hint (parameterIdVersion).
    static constexpr int stateVersion = 700;
    static constexpr int harmonicBus = 1;
    static constexpr int ketraBus = 2;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void loadPreset (int index);
    // Message thread (and before a state is saved): tells the parameters' listeners of the values
    // a host set on the audio thread.
    void announceHostChanges();
    // Whether the calling thread is the one that last ran the audio (and not the message
    // thread). Lock-free.
    bool isAudioThread() const noexcept;
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    void processDouble (juce::AudioBuffer<double>& buffer, bool bypassed) noexcept;

    // A part output as the host's buffer holds it: its channels, or none while it is off or
    // unconnected. Shaped unlike the main output, the part is made in partScratch and then
    // downmixed or duplicated into them.
    struct PartBus
    {
        std::array<float*, VornKetraEngine::maxChannels> channels {};
        int numChannels = 0;
        bool converted = false;
    };
    PartBus findPartBus (juce::AudioBuffer<float>& buffer, int busIndex, int mainChannels) noexcept;

    // Message thread: reports a latency the audio thread has noted and loads a preset asked for
    // on another thread.
    void timerCallback() override;

    VornKetraEngine engine;
    std::array<AudioThreadSettable*, numParameters> settableParameters {};
    std::array<juce::RangedAudioParameter*, numParameters> tableParameters {};

    std::atomic<int> currentProgram { 0 };
    // A preset to load on the message thread, or -1.
    std::atomic<int> pendingProgram { -1 };
    // The thread that last ran processBlock.
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };

    // The engine's latency as the audio thread last saw it. Reporting it to the host locks and
    // may allocate inside the framework, so that happens on the message thread.
    std::atomic<int> engineLatency { 0 };

    std::atomic<uint32_t> connectedOutputBuses { ~0u };
    // Prepared storage: the parts of a bus shaped unlike the main output (two channels per
    // part), and the float copy of a 64-bit host's buffer.
    juce::AudioBuffer<float> partScratch;
    juce::AudioBuffer<float> precisionScratch;

    double sampleRate = 0.0;
    std::function<void (double, int)> sampleRateChangeListener;
    // Guards the listener between the editor (message thread) and prepareToPlay; never taken
    // on the audio thread.
    std::mutex listenerMutex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornKetraAudioProcessor)
};
} // namespace vk

// The LV2 client reports the connected output buses through this (bus b as bit b); defined with
// the processor.
void vornKetraSetConnectedOutputBuses (juce::AudioProcessor& processor, uint32_t connectedBuses) noexcept;

// A format wrapper sets a host's change on the audio thread through this: the plug-in's own
// parameters store the value without the framework's listener calls (false for any other).
bool vornKetraSetValueFromAudioThread (juce::AudioProcessorParameter& parameter, float normalisedValue) noexcept;

// Set by a format wrapper that must know when the plug-in announces a host's change to its
// listeners (the VST3 wrapper, which otherwise sends the change back to the host as an edit).
extern void (*vornKetraHostChangeScope) (void (*announce) (void*), void* context);

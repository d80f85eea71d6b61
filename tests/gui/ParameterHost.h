#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A bare processor that only owns a parameter tree, so widgets can be bound to parameters
// without the plug-in's signal path: "smartResynth" (switch, off), "wetFreq" (20 to 20000 Hz) and
// "bands" (a choice of three, the last by default).
class ParameterHost : public juce::AudioProcessor
{
public:
    ParameterHost()
        : parameters (*this, nullptr, "PARAMETERS",
                      { std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "smartResynth", 700 },
                                                                    "Smart Resynth", false),
                        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "wetFreq", 700 }, "Wet Freq",
                                                                     juce::NormalisableRange<float> (20.0f, 20000.0f, 0.01f),
                                                                     20.0f),
                        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "bands", 700 }, "Bands",
                                                                      juce::StringArray { "Low", "Mid", "High" }, 2) })
    {
    }

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

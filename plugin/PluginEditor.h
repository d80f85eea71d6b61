#pragma once

#include "gui/BitmapCheckBox.h"
#include "gui/BitmapCheckBoxAttachment.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/HelpButton.h"
#include "gui/ManualOpener.h"
#include "gui/PendingXEvents.h"
#include "gui/PlugNameComponent.h"
#include "plugin/PluginProcessor.h"
#include "gui/PresetBox.h"
#include "gui/RotarySliderWithValue.h"
#include "gui/SegmentedSwitch.h"
#include "gui/SegmentedSwitchAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vk
{
class SpectrumComponentGL;
class SpectrumViewNVG;
class KetraSpectrum;

// The plug-in window: a fixed 456 x 520 panel with the live spectrum across the top, five knobs,
// a check box and a two-segment switch bound to the parameters, the preset menu, the name, the
// version and a help button. The size
// is in the framework's logical units: a host's scale factor (setScaleFactor, applied by the
// framework as a transform) or the desktop's scale makes the window larger on screen.
// Everything here runs on the message thread.
class VornKetraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      private juce::Timer
{
public:
    explicit VornKetraAudioProcessorEditor (VornKetraAudioProcessor& p);
    ~VornKetraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Re-tunes the display to a new sample rate; posted here from the processor's listener.
    void handleSampleRateChange (double sampleRate, int numBins);

    static constexpr int editorWidth = 456;
    static constexpr int editorHeight = 520;
    static constexpr const char* versionText = "7.0.0";

    // For tests: the widgets as laid out.
    RotarySliderWithValue& getThresholdSlider() { return *thresholdSlider; }
    RotarySliderWithValue& getMixSlider() { return *mixSlider; }
    RotarySliderWithValue& getOutGainSlider() { return *outGainSlider; }
    RotarySliderWithValue& getWetFreqSlider() { return *wetFreqSlider; }
    RotarySliderWithValue& getWetGainSlider() { return *wetGainSlider; }
    BitmapCheckBox& getSmartResynthCheckBox() { return smartResynthCheckBox; }
    SegmentedSwitch& getSeparationModeSwitch() { return separationModeSwitch; }
    PresetBox& getPresetBox() { return *presetBox; }
    HelpButton& getHelpButton() { return *helpButton; }
    PlugNameComponent& getPlugNameComponent() { return *plugNameComponent; }
    juce::Component& getSpectrumComponent();
    const KetraSpectrum& getSpectrum() const { return *spectrum; }
    ManualOpener& getManualOpener() { return *manualOpener; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void timerCallback() override;

    std::unique_ptr<RotarySliderWithValue> makeKnob (const ParameterInfo& row, SliderSize size);
    std::unique_ptr<SliderAttachment> attach (RotarySliderWithValue& knob, const ParameterInfo& row);

    std::unique_ptr<CustomLookAndFeel> lookAndFeel;
    VornKetraAudioProcessor& processor;
    juce::Image background;

    std::unique_ptr<RotarySliderWithValue> thresholdSlider;
    std::unique_ptr<SliderAttachment> thresholdAttachment;
    std::unique_ptr<RotarySliderWithValue> mixSlider;
    std::unique_ptr<SliderAttachment> mixAttachment;
    std::unique_ptr<RotarySliderWithValue> outGainSlider;
    std::unique_ptr<SliderAttachment> outGainAttachment;
    BitmapCheckBox smartResynthCheckBox;
    std::unique_ptr<BitmapCheckBoxAttachment> smartResynthAttachment;
    SegmentedSwitch separationModeSwitch;
    std::unique_ptr<SegmentedSwitchAttachment> separationModeAttachment;
    std::unique_ptr<RotarySliderWithValue> wetFreqSlider;
    std::unique_ptr<SliderAttachment> wetFreqAttachment;
    std::unique_ptr<RotarySliderWithValue> wetGainSlider;
    std::unique_ptr<SliderAttachment> wetGainAttachment;

    std::unique_ptr<PresetBox> presetBox;

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<PlugNameComponent> plugNameComponent;
    std::unique_ptr<HelpButton> helpButton;
    std::unique_ptr<ManualOpener> manualOpener;
    PendingXEvents pendingXEvents;

    std::unique_ptr<SpectrumComponentGL> spectrumComponent;
    std::unique_ptr<SpectrumViewNVG> spectrumView;
    std::unique_ptr<KetraSpectrum> spectrum;

    // Read by the timer without a lock.
    std::atomic<float>* mixParameter = nullptr;

    // The latest display spectra, refilled in place by the timer.
    std::vector<float> ketraSpectrum, harmonicSpectrum, outputSpectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornKetraAudioProcessorEditor)
};
} // namespace vk

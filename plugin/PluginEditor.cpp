/*
 * Builds the plug-in window and keeps its display live. The constructor creates the controls,
 * binds each one to its parameter through an attachment, and registers a sample-rate listener on
 * the processor whose calls are posted back to the message thread. A 30 Hz timer pulls the latest
 * spectra from the processor, pushes them and the current mix into the spectrum model while
 * holding the view lock, refreshes the preset menu and repaints. The render thread shares that
 * lock, so each later update to the spectrum model holds it. The destructor detaches the view
 * before the objects that own it are destroyed.
 */
#include "plugin/PluginEditor.h"

#include "BinaryData.h"
#include "display/KetraSpectrum.h"
#include "display/SpectrumComponentGL.h"
#include "display/SpectrumViewNVG.h"
#include "gui/FontManager.h"

#include <vector>

namespace vk
{
namespace
{
// Gives an invalid image when the bytes cannot be decoded, so callers check isValid before using
// its size.
juce::Image loadImage (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// Copies exactly size() characters, because a string_view need not end with a null.
juce::String toJuce (std::string_view s)
{
    return juce::String (s.data(), s.size());
}
} // namespace

VornKetraAudioProcessorEditor::VornKetraAudioProcessorEditor (VornKetraAudioProcessor& p)
    : juce::AudioProcessorEditor (&p), processor (p)
{
    // The title of the window the editor makes when it is put on the desktop by itself.
    setName (VornKetraAudioProcessor::displayName);

    // The check box draws one of these two images depending on its state.
    smartResynthCheckBox.uncheckedImage = loadImage (BinaryData::checkbox_unchecked_png, BinaryData::checkbox_unchecked_pngSize);
    smartResynthCheckBox.checkedImage = loadImage (BinaryData::checkbox_checked_png, BinaryData::checkbox_checked_pngSize);
    smartResynthCheckBox.setInterceptsMouseClicks (true, true);

    // This window's own look: the default one is shared by every plug-in in the host's process.
    lookAndFeel = std::make_unique<CustomLookAndFeel>();
    // Cleared again in the destructor, before the member that owns it is destroyed.
    setLookAndFeel (lookAndFeel.get());

    background = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);

    using P = EngineParameters;
    // Each knob is paired with an attachment right away, which keeps the slider and the parameter
    // in step in both directions.
    thresholdSlider = makeKnob (parameterFor<&P::threshold>(), SliderSize::small);
    thresholdAttachment = attach (*thresholdSlider, parameterFor<&P::threshold>());

    mixSlider = makeKnob (parameterFor<&P::harmoKetraMix>(), SliderSize::big);
    mixAttachment = attach (*mixSlider, parameterFor<&P::harmoKetraMix>());

    outGainSlider = makeKnob (parameterFor<&P::outGain>(), SliderSize::small);
    outGainAttachment = attach (*outGainSlider, parameterFor<&P::outGain>());

    const auto& smartResynth = parameterFor<&P::smartResynth>();
    smartResynthCheckBox.setTooltip (toJuce (smartResynth.editorTooltip()));
    smartResynthAttachment = std::make_unique<BitmapCheckBoxAttachment> (processor.parameters, toJuce (smartResynth.id),
                                                                         smartResynthCheckBox);
    addAndMakeVisible (smartResynthCheckBox);

    const auto& separationMode = parameterFor<&P::separationMode>();
    separationModeSwitch.setTooltip (toJuce (separationMode.editorTooltip()));
    separationModeAttachment = std::make_unique<SegmentedSwitchAttachment> (
        *processor.parameters.getParameter (toJuce (separationMode.id)), separationModeSwitch);
    addAndMakeVisible (separationModeSwitch);

    wetFreqSlider = makeKnob (parameterFor<&P::wetFreq>(), SliderSize::small);
    wetFreqAttachment = attach (*wetFreqSlider, parameterFor<&P::wetFreq>());

    wetGainSlider = makeKnob (parameterFor<&P::wetGain>(), SliderSize::small);
    wetGainAttachment = attach (*wetGainSlider, parameterFor<&P::wetGain>());

    // The menu reads the live parameter values through the first callback and loads a preset
    // through the second; chooseProgram also tells the host the program changed.
    presetBox = std::make_unique<PresetBox> ([this] { return processor.getParameterValues(); },
                                              [this] (int index) { processor.chooseProgram (index); });
    addAndMakeVisible (*presetBox);

    // Tooltips appear after the mouse rests for 500 ms over a control.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 500);

    plugNameComponent = std::make_unique<PlugNameComponent>();
    plugNameComponent->image = loadImage (BinaryData::plugname_png, BinaryData::plugname_pngSize);
    // A fallback of 100 x 100 keeps the name centred in resized even when the image fails to
    // decode.
    if (plugNameComponent->image.isValid())
        plugNameComponent->setSize (plugNameComponent->image.getWidth(), plugNameComponent->image.getHeight());
    else
        plugNameComponent->setSize (100, 100);
    addAndMakeVisible (*plugNameComponent);

    helpButton = std::make_unique<HelpButton>();
    helpButton->image = loadImage (BinaryData::help_button_png, BinaryData::help_button_pngSize);
    helpButton->overImage = loadImage (BinaryData::help_button_over_png, BinaryData::help_button_over_pngSize);
    helpButton->setInterceptsMouseClicks (true, true);
    helpButton->setTooltip ("Help - Display Help");
    manualOpener = std::make_unique<ManualOpener>();
    helpButton->onClick = [this] { manualOpener->open(); };
    addAndMakeVisible (*helpButton);

    spectrumComponent = std::make_unique<SpectrumComponentGL>();
    addAndMakeVisible (*spectrumComponent);
    spectrumView = std::make_unique<SpectrumViewNVG>();
    spectrum = std::make_unique<KetraSpectrum> (spectrumView.get(), 44100.0f, 2048);
    spectrumComponent->setSpectrumView (spectrumView.get());

    setSize (editorWidth, editorHeight);

    // Stays null if the id is unknown, in which case the timer skips setting the mix.
    mixParameter = processor.parameters.getRawParameterValue (toJuce (parameterFor<&P::harmoKetraMix>().id));

    // The listener runs on the thread that prepares the processor. It only posts; the posted
    // call holds a weak pointer made here, on the message thread, and checks it there, so it
    // never reaches an editor that has closed in the meantime.
    juce::Component::SafePointer<VornKetraAudioProcessorEditor> safeThis (this);
    // The processor calls this under its listener mutex, with the bin count derived from the FFT
    // size: for example, an FFT of 2048 gives 2048 / 2 + 1 = 1025 bins.
    processor.setSampleRateChangeListener ([safeThis] (double sampleRate, int numBins)
    {
        juce::MessageManager::callAsync ([safeThis, sampleRate, numBins]
        {
            if (auto* editor = safeThis.getComponent())
                editor->handleSampleRateChange (sampleRate, numBins);
        });
    });

    // Tells the processor a display is open; the destructor turns it off before anything else.
    processor.setDisplayActive (true);
    startTimerHz (30);
}

VornKetraAudioProcessorEditor::~VornKetraAudioProcessorEditor()
{
    processor.setDisplayActive (false);
    // Takes the processor's listener mutex, so once this returns the old listener can no longer
    // run; calls it already posted are caught by the SafePointer.
    processor.setSampleRateChangeListener ({});
    stopTimer();

    // Frames are drawn on the render thread: the component lets go of the view (waiting for a
    // frame in progress) before the view and the spectrum go, ahead of the component itself.
    spectrumComponent->setSpectrumView (nullptr);
    // Clears only this component's look-and-feel, before the member it points to is destroyed.
    setLookAndFeel (nullptr);
}

std::unique_ptr<RotarySliderWithValue> VornKetraAudioProcessorEditor::makeKnob (const ParameterInfo& row,
                                                                               SliderSize size)
{
    return std::make_unique<RotarySliderWithValue> (row, size);
}

std::unique_ptr<VornKetraAudioProcessorEditor::SliderAttachment>
VornKetraAudioProcessorEditor::attach (RotarySliderWithValue& knob, const ParameterInfo& row)
{
    auto attachment = std::make_unique<SliderAttachment> (processor.parameters, toJuce (row.id), knob.getSlider());
    addAndMakeVisible (knob);
    return attachment;
}

juce::Component& VornKetraAudioProcessorEditor::getSpectrumComponent()
{
    return *spectrumComponent;
}

void VornKetraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (background.isValid())
        g.drawImageAt (background, 0, 0);

    juce::AttributedString version;
    version.append (versionText, FontManager::getInstance()->getFont ("Roboto-Bold", 13.0f),
                    juce::Colour (0xff939393));

    juce::TextLayout layout;
    layout.createLayout (version, (float) getWidth());

    const float w = layout.getWidth();
    const float h = layout.getHeight();
    // Right-aligned 48 px from the right edge and 7 px above the bottom: with a 30 px wide layout
    // on a 456 px window the text starts at x = 456 - 48 - 30 = 378.
    layout.draw (g, { (float) getWidth() - 48.0f - w, (float) getHeight() - 7.0f - h, w, h });
}

void VornKetraAudioProcessorEditor::resized()
{
    // Any other size is forced back, for example 500 x 600 becomes 456 x 520. That setSize calls
    // resized again with the fixed size, so this pass returns without laying anything out.
    if (getWidth() != editorWidth || getHeight() != editorHeight)
    {
        setSize (editorWidth, editorHeight);
        return;
    }

    thresholdSlider->setBounds (42, 374, 72, 81);
    mixSlider->setBounds (150, 338, 72, 117);
    outGainSlider->setBounds (342, 274, 72, 81);
    smartResynthCheckBox.setBounds (40, 282, 20, 20);
    separationModeSwitch.setBounds (40, 310, 88, 20);
    wetFreqSlider->setBounds (252, 374, 72, 81);
    wetGainSlider->setBounds (342, 374, 72, 81);

    const int nameW = plugNameComponent->getWidth();
    const int nameH = plugNameComponent->getHeight();
    // Centred horizontally and 15 px above the bottom: a 200 px wide image on 456 px starts at x =
    // 228 - 100 = 128.
    plugNameComponent->setBounds (getWidth() / 2 - nameW / 2, (int) (getHeight() - nameH - 15), nameW, nameH);

    helpButton->setBounds (getWidth() - 34, getHeight() - 30, 20, 20);
    // In the footer, left of the name: the panel keeps its room for more switches.
    presetBox->setBounds (14, getHeight() - 31, 140, 22);
    // The spectrum spans the full width in the top 236 px.
    spectrumComponent->setBounds (0, 0, editorWidth, 236);
    // Limits tooltips to the part of the window below the spectrum.
    lookAndFeel->setTooltipArea (getLocalBounds().withTrimmedTop (spectrumComponent->getBottom()));
}

void VornKetraAudioProcessorEditor::timerCallback()
{
    pendingXEvents.deliver (*this);

    // Returns true only when new spectra were read; without them the curves keep their last shape,
    // but the mix is still refreshed.
    const bool fresh = processor.getBuffers (&ketraSpectrum, &harmonicSpectrum, &outputSpectrum);

    {
        // Held only for the model updates, so the render thread never draws curves that are half
        // rewritten.
        const auto lock = spectrumComponent->lockView();

        if (fresh)
            spectrum->updateCurves (ketraSpectrum, harmonicSpectrum, outputSpectrum);

        if (mixParameter != nullptr)
            spectrum->setMix (separationMix (mixParameter->load()));
    }

    presetBox->refresh();

    spectrumComponent->repaint();
}

void VornKetraAudioProcessorEditor::handleSampleRateChange (double sampleRate, int numBins)
{
    if (spectrum == nullptr)
        return;

    // Resizes the model under the same lock as timerCallback, so a frame never reads it mid-reset.
    const auto lock = spectrumComponent->lockView();
    spectrum->reset (numBins, (float) sampleRate);
}
} // namespace vk

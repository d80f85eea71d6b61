#include "plugin/StandaloneWindow.h"

#include "engine/FactoryPresets.h"
#include "plugin/PluginProcessor.h"

namespace vk
{
StandaloneWindow::StandaloneWindow (juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                        juce::ResizableWindow::backgroundColourId),
                                    settings, false)
{
}

void StandaloneWindow::buttonClicked (juce::Button* button)
{
    auto* processor = dynamic_cast<VornKetraAudioProcessor*> (getAudioProcessor());
    const auto match = processor != nullptr ? matchingFactoryPreset (processor->getParameterValues()) : std::nullopt;

    juce::PopupMenu presets;
    const auto& table = factoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        presets.addItem (firstPresetItem + (int) i, juce::String (table[i].name.data(), table[i].name.size()),
                         processor != nullptr, match == i);

    // The framework's entries, as its own menu has them.
    juce::PopupMenu m;
    m.addItem (1, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addSubMenu ("Presets", presets);
    m.addSeparator();
    m.addItem (2, TRANS ("Save current state..."));
    m.addItem (3, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (4, TRANS ("Reset to default state"));

    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (button),
                     [safeThis = juce::Component::SafePointer<StandaloneWindow> (this)] (int result)
                     {
                         if (auto* window = safeThis.getComponent())
                             window->menuItemChosen (result);
                     });
}

void StandaloneWindow::menuItemChosen (int result)
{
    if (result >= firstPresetItem)
    {
        if (auto* processor = dynamic_cast<VornKetraAudioProcessor*> (getAudioProcessor()))
            processor->chooseProgram (result - firstPresetItem);
    }
    else if (result != 0)
        handleMenuResult (result);
}
} // namespace vk

#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace vk
{
// The framework's standalone window, titled with the product's name as users read it, with a
// "Presets" submenu in its options menu. Message thread only.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    explicit StandaloneWindow (juce::PropertySet* settings);

    static constexpr const char* title = VornKetraAudioProcessor::displayName;

private:
    // The options button's menu: the framework's entries (its handleMenuResult numbers 1 to 4),
    // then the presets. The framework's own handler is private but virtual; this replaces it.
    void buttonClicked (juce::Button*) override;
    void menuItemChosen (int result);

    static constexpr int firstPresetItem = 100;
};
} // namespace vk

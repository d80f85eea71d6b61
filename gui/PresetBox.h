#pragma once

#include "engine/EngineParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vk
{
// The preset menu: lists the factory presets, hands the one picked to its owner to load (the
// plug-in loads it with a gesture per parameter, so hosts record it) and shows the preset that
// the current values match, or a dash when they match none. Message thread only.
class PresetBox : public juce::ComboBox
{
public:
    // currentValues: the parameters' values now. loadPreset: loads the factory preset of that
    // index into the parameters.
    PresetBox (std::function<EngineParameters()> currentValues, std::function<void (int)> loadPreset);

    // Shows the preset the parameters match now; the editor's timer calls it.
    void refresh();

    // Loads the preset at that index, as picking it from the menu does.
    void choose (int index);

    // The menu, with the shown preset ticked; picking an item loads it even when the box
    // already shows it.
    void showPopup() override;

    static constexpr const char* noMatchText = "\xe2\x80\x94"; // an em dash

private:
    std::function<EngineParameters()> currentValues;
    std::function<void (int)> loadPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
} // namespace vk

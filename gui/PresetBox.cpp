#include "gui/PresetBox.h"

#include "engine/FactoryPresets.h"

#include <utility>

namespace vk
{
PresetBox::PresetBox (std::function<EngineParameters()> values, std::function<void (int)> load)
    : currentValues (std::move (values)), loadPreset (std::move (load))
{
    // Item IDs are the preset's index + 1: 0 is "nothing selected" to a combo box.
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        addItem (juce::String (presets[i].name.data(), presets[i].name.size()), (int) i + 1);
    setTextWhenNothingSelected (juce::String::fromUTF8 (noMatchText));
    setWantsKeyboardFocus (false);
    setTooltip ("Presets - Starting points for every parameter");
    refresh();
}

void PresetBox::refresh()
{
    const auto match = matchingFactoryPreset (currentValues());
    const int id = match ? (int) *match + 1 : 0;
    if (getSelectedId() != id)
        setSelectedId (id, juce::dontSendNotification);
}

void PresetBox::choose (int index)
{
    loadPreset (index);
    refresh();
}

void PresetBox::showPopup()
{
    // The framework's box would only select the item and announce the change later, by which
    // time a refresh may have moved the selection; the pick goes to the processor directly.
    auto menu = *getRootMenu();
    const int shown = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        it.getItem().isTicked = it.getItem().itemID == shown;
    menu.setLookAndFeel (&getLookAndFeel());

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withInitiallySelectedItem (shown)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (getHeight());
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<PresetBox> (this)] (int result)
    {
        if (auto* box = safeThis.getComponent())
        {
            box->hidePopup();
            if (result > 0)
                box->choose (result - 1);
        }
    });
}
} // namespace vk

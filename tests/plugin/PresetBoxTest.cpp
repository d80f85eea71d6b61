// The preset menu bound to the real processor: the presets listed, the one the parameters match
// shown, and a pick loaded through the processor as a host records it.
#include "tests/gui/GuiTestSupport.h"

#include "engine/FactoryPresets.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/PresetBox.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vk;

namespace
{
// The preset box bound to a real processor, in the plug-in window's look, on screen; counts
// what the host hears.
class PresetBoxTest : public ::testing::Test,
                         private juce::AudioProcessorListener
{
protected:
    void SetUp() override
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setSize (200, 60);
        window.addAndMakeVisible (box);
        box.setBounds (14, 19, 140, 22);
        host = std::make_unique<GuiTest::DesktopHost> (window);
        processor.addListener (this);
    }

    void TearDown() override
    {
        processor.removeListener (this);
        host.reset();
        window.setLookAndFeel (nullptr);
    }

    void setParam (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void expectPresetValues (size_t index)
    {
        const auto values = processor.getParameterValues();
        for (const auto& info : parameterTable())
            EXPECT_NEAR (info.get (values), info.get (factoryPresets()[index].values), 1e-3f) << info.id;
    }

    // The open menu: its window is modal while it shows.
    static juce::Component* openMenu() { return juce::Component::getCurrentlyModalComponent(); }

    // Opens the menu with a click and picks the item of that index.
    void pick (size_t index)
    {
        GuiTest::click (box, box.getLocalBounds().getCentre(), GuiTest::nextEventTime());
        ASSERT_TRUE (GuiTest::pumpUntil ([] { return openMenu() != nullptr; }, 2000)) << "no menu";
        auto* menu = openMenu();
        ASSERT_EQ ((size_t) menu->getNumChildComponents(), factoryPresets().size());
        const int before = programChanges;
        ASSERT_TRUE (GuiTest::press (*menu->getChildComponent ((int) index)));
        // The menu reports the pick from the message loop once it has closed.
        EXPECT_TRUE (GuiTest::pumpUntil ([&] { return openMenu() == nullptr && programChanges > before; }, 2000))
            << "nothing picked";
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { programChanges += d.programChanged ? 1 : 0; }

    juce::ScopedJuceInitialiser_GUI juceInit;
    VornKetraAudioProcessor processor;
    CustomLookAndFeel lookAndFeel;
    juce::Component window;
    PresetBox box { [this] { return processor.getParameterValues(); },
                    [this] (int index) { processor.chooseProgram (index); } };
    std::unique_ptr<GuiTest::DesktopHost> host;
    int changes = 0, gestures = 0, programChanges = 0;
};
} // namespace

TEST_F (PresetBoxTest, ListsThePresetsAndShowsTheOneTheParametersMatch)
{
    ASSERT_EQ ((size_t) box.getNumItems(), factoryPresets().size());
    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_EQ (box.getItemText (i).toStdString(), factoryPresets()[(size_t) i].name);

    // A new instance: the defaults, which is "Default".
    EXPECT_EQ (box.getText(), "Default");

    // Values the host sets show once the editor's timer refreshes the box.
    const auto& ketra = factoryPresets()[*findFactoryPreset ("Ketra only")].values;
    setParam ("harmoKetraMix", ketra.harmoKetraMix);
    EXPECT_EQ (box.getText(), "Default");
    box.refresh();
    EXPECT_EQ (box.getText(), "Ketra only");

    // Values of no preset: nothing selected, and the box shows a dash.
    setParam ("wetGain", 1.0f);
    box.refresh();
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_TRUE (box.getText().isEmpty());
    EXPECT_EQ (box.getTextWhenNothingSelected(), juce::String::fromUTF8 (PresetBox::noMatchText));

    // Back within half a step of the preset: its name again.
    setParam ("wetGain", 0.004f);
    box.refresh();
    EXPECT_EQ (box.getText(), "Ketra only");
}

// Picking from the menu loads every value through the processor, each change in a gesture, and
// the host hears that the program changed. The same preset picked again after an edit loads again.
TEST_F (PresetBoxTest, PickingFromTheMenuLoadsThePreset)
{
    const auto air = *findFactoryPreset ("More air");
    pick (air);
    expectPresetValues (air);
    EXPECT_EQ (changes, (int) numParameters);
    EXPECT_EQ (gestures, (int) numParameters);
    EXPECT_EQ (programChanges, 1);
    EXPECT_EQ (processor.getCurrentProgram(), (int) air);
    EXPECT_EQ (box.getText(), "More air");

    setParam ("threshold", -50.0f);
    box.refresh();
    EXPECT_EQ (box.getSelectedId(), 0);
    pick (air);
    expectPresetValues (air);
    EXPECT_EQ (box.getText(), "More air");

    // Dismissed without a pick: nothing changes.
    const int before = changes;
    GuiTest::click (box, box.getLocalBounds().getCentre(), GuiTest::nextEventTime());
    ASSERT_TRUE (GuiTest::pumpUntil ([] { return openMenu() != nullptr; }, 2000));
    juce::PopupMenu::dismissAllActiveMenus();
    GuiTest::pumpMessages (100);
    EXPECT_EQ (changes, before);
}

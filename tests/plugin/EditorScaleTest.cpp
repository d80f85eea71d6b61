// The window at a scale of 2, as a host asks for it (setScaleFactor on the editor inside the
// host's window) and as the desktop sets it for the standalone application (the framework's
// global scale), compared with the window at scale 1, on screenshots: the axis and value
// labels, the preset box, the mode switch and the open preset menu.
#include "tests/gui/GuiTestSupport.h"

#include "display/Axis.h"
#include "display/KetraSpectrum.h"
#include "gui/FontManager.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vk;

namespace
{
// As the framework's VST3 and LV2 wrappers hold the editor: a child whose transform carries
// the host's scale, in a window of the editor's scaled size.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::Component& content)
    {
        addAndMakeVisible (content);
        content.setTopLeftPosition (0, 0);
        setSize (content.getBoundsInParent().getWidth(), content.getBoundsInParent().getHeight());
    }
};

struct ScaleMode
{
    const char* name;
    float hostScale;
    float desktopScale;
};

// Runs of rows or columns of an area that hold at least one pixel of ink; runs closer than
// mergeGap count as one (the letters of one label).
std::vector<juce::Range<int>> inkRuns (const juce::Image& shot, juce::Rectangle<int> area, bool alongX, int mergeGap,
                                       const std::function<bool (juce::Colour)>& isInk)
{
    std::vector<juce::Range<int>> runs;
    const int first = alongX ? area.getX() : area.getY();
    const int last = alongX ? area.getRight() : area.getBottom();

    for (int i = first; i < last; ++i)
    {
        bool ink = false;
        for (int j = alongX ? area.getY() : area.getX(); j < (alongX ? area.getBottom() : area.getRight()) && ! ink; ++j)
            ink = isInk (alongX ? shot.getPixelAt (i, j) : shot.getPixelAt (j, i));

        if (! ink)
            continue;

        if (! runs.empty() && i - runs.back().getEnd() < mergeGap)
            runs.back().setEnd (i + 1);
        else
            runs.emplace_back (i, i + 1);
    }

    return runs;
}

// The bounding box of the ink in an area, or an empty rectangle.
juce::Rectangle<int> inkBox (const juce::Image& shot, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& isInk)
{
    const auto columns = inkRuns (shot, area, true, area.getWidth(), isInk);
    const auto rows = inkRuns (shot, area, false, area.getHeight(), isInk);
    if (columns.empty() || rows.empty())
        return {};
    return { columns.front().getStart(), rows.front().getStart(), columns.front().getLength(), rows.front().getLength() };
}

struct ScaledWindow
{
    int scale = 1;
    std::vector<juce::Range<int>> freqLabels; // columns, physical pixels
    std::vector<juce::Range<int>> ampLabels;  // rows
    std::vector<juce::Rectangle<int>> knobLabels; // ink, relative to the label's top left
    juce::Rectangle<int> presetName;              // ink, relative to the preset box's top left
    std::vector<juce::Rectangle<int>> modeNames;  // ink, relative to each segment's top left
    std::vector<juce::Rectangle<int>> menuItems;  // the open preset menu's items, relative to the first
    std::vector<juce::Rectangle<int>> menuNames;  // ink, relative to each item's top left
};

// Opens the editor in the mode, checks its picture and measures its labels.
ScaledWindow showScaled (const ScaleMode& mode)
{
    ScaledWindow result;
    result.scale = (int) (mode.hostScale * mode.desktopScale);
    const int s = result.scale;

    juce::Desktop::getInstance().setGlobalScaleFactor (mode.desktopScale);

    VornKetraAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    std::unique_ptr<VornKetraAudioProcessorEditor> editor (
        dynamic_cast<VornKetraAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    EXPECT_NE (editor, nullptr);
    if (editor == nullptr)
        return result;

    std::unique_ptr<HostWindow> host;
    juce::Component* window = editor.get();
    if (mode.hostScale != 1.0f)
    {
        editor->setScaleFactor (mode.hostScale);
        host = std::make_unique<HostWindow> (*editor);
        window = host.get();
    }

    window->setTopLeftPosition (0, 0);
    window->addToDesktop (0);
    window->setVisible (true);
    GuiTest::pumpMessages (700);

    const auto shotName = juce::String ("editor-scale-") + mode.name + ".png";
    const auto shot = GuiTest::takeScreenshot (GuiTest::getOutputFolder().getChildFile (shotName));
    SCOPED_TRACE (("screenshot: " + GuiTest::getOutputFolder().getChildFile (shotName).getFullPathName()).toStdString());
    EXPECT_TRUE (shot.isValid());

    // Physical pixels of a component on the screen.
    const auto physical = [&mode] (juce::Component& c) { return c.getScreenBounds() * mode.desktopScale; };

    if (shot.isValid())
    {
        // The window: 456 x 520 times the scale, its last columns the black fill.
        EXPECT_EQ (physical (*editor), juce::Rectangle<int> (0, 0, 456 * s, 520 * s));
        EXPECT_EQ (shot.getPixelAt (456 * s - 1, 300 * s), juce::Colours::black);
        EXPECT_EQ (shot.getPixelAt (456 * s, 300 * s), juce::Colours::white);
        EXPECT_NE (shot.getPixelAt (100 * s, 520 * s - 1), juce::Colours::white);
        EXPECT_EQ (shot.getPixelAt (100 * s, 520 * s), juce::Colours::white);

        // The spectrum fills its area: the separator along its bottom edge reaches the right end.
        const auto plot = physical (editor->getSpectrumComponent());
        EXPECT_EQ (plot, juce::Rectangle<int> (0, 0, 456 * s, 236 * s));
        const juce::Colour separator (147, 147, 147);
        EXPECT_LE (GuiTest::colourDistance (shot.getPixelAt (plot.getRight() - 3 * s, plot.getBottom() - 1), separator), 30);
        EXPECT_LE (GuiTest::colourDistance (shot.getPixelAt (3 * s, plot.getBottom() - 1), separator), 30);

        // Axis labels are white; the curves' colours are further from white than this.
        const auto white = [] (juce::Colour c) { return GuiTest::colourDistance (c, juce::Colours::white) <= 60; };

        // Frequency labels along the bottom, amplitude labels down the left side.
        const juce::Rectangle<int> freqBand (plot.getX(), plot.getBottom() - 18 * s, plot.getWidth(), 16 * s);
        result.freqLabels = inkRuns (shot, freqBand, true, 4 * s, white);
        const juce::Rectangle<int> ampBand (plot.getX(), plot.getY(), 38 * s, plot.getHeight() - 20 * s);
        result.ampLabels = inkRuns (shot, ampBand, false, 3 * s, white);

        // No label touches the edges of the plot: none is cut off there.
        EXPECT_TRUE (inkRuns (shot, { plot.getX(), plot.getY(), s, plot.getHeight() - 4 * s }, true, 1, white).empty()) << "left edge";
        EXPECT_TRUE (inkRuns (shot, { plot.getRight() - s, plot.getY(), s, plot.getHeight() - 4 * s }, true, 1, white).empty()) << "right edge";
        EXPECT_TRUE (inkRuns (shot, { plot.getX(), plot.getY(), plot.getWidth(), s }, false, 1, white).empty()) << "top edge";
        EXPECT_TRUE (inkRuns (shot, { plot.getX(), plot.getBottom() - 2 * s, plot.getWidth(), 2 * s }, false, 1, white).empty())
            << "above the separator";

        // Every label of each axis that lies in the view shows, apart from its neighbours.
        const auto labelsInView = [] (const Axis& axis)
        {
            size_t n = 0;
            for (const auto& e : axis.entries)
                n += (e.text.find_first_not_of (' ') != std::string::npos && e.position >= 0.0f && e.position <= 1.0f) ? 1 : 0;
            return n;
        };
        EXPECT_EQ (result.freqLabels.size(), labelsInView (editor->getSpectrum().getHAxis()));
        EXPECT_EQ (result.ampLabels.size(), labelsInView (editor->getSpectrum().getVAxis()));

        // The last frequency label is whole: as wide as its text, all of "20kHz".
        if (! result.freqLabels.empty())
        {
            const auto font = FontManager::getInstance()->getFont ("Roboto-Bold", 12.0f);
            const auto textWidth = font.getStringWidthFloat ("20kHz") * (float) s;
            EXPECT_GT ((float) result.freqLabels.back().getLength(), textWidth * 0.85f);
            EXPECT_LT ((float) result.freqLabels.back().getLength(), textWidth * 1.1f);
        }

        // The knobs' value labels: grey text inside each label's own area.
        const juce::Colour grey (0xff939393);
        const auto greyInk = [grey] (juce::Colour c) { return GuiTest::colourDistance (c, grey) <= 40; };
        for (auto* knob : { &editor->getThresholdSlider(), &editor->getMixSlider(), &editor->getOutGainSlider(),
                            &editor->getWetFreqSlider(), &editor->getWetGainSlider() })
        {
            SCOPED_TRACE (knob->getValueLabel().getText().toStdString());
            const auto area = physical (knob->getValueLabel());
            const auto box = inkBox (shot, area.expanded (3 * s), greyInk);
            EXPECT_FALSE (box.isEmpty());
            EXPECT_TRUE (area.contains (box)) << "ink " << box.toString() << " in " << area.toString();
            result.knobLabels.push_back (box - area.getPosition());
        }

        // The preset box's name, whole and inside the box, left of its arrow.
        const juce::Colour nameColour (0xffb4b4e0);
        const auto nameInk = [nameColour] (juce::Colour c) { return GuiTest::colourDistance (c, nameColour) <= 60; };
        const auto presetArea = physical (editor->getPresetBox());
        const auto nameBox = inkBox (shot, presetArea.expanded (3 * s), nameInk);
        EXPECT_FALSE (nameBox.isEmpty()) << "preset name";
        EXPECT_TRUE (presetArea.withTrimmedRight (20 * s).contains (nameBox)) << nameBox.toString() << " in " << presetArea.toString();
        result.presetName = nameBox - presetArea.getPosition();

        // The mode switch's names, each whole (as wide as its text) inside its own segment, off
        // its edges: white on the selected segment, the names' colour on the other.
        auto& modeSwitch = editor->getSeparationModeSwitch();
        const auto modeFont = FontManager::getInstance()->getFont ("Roboto-Bold", modeSwitch.getFontHeight());
        for (int i = 0; i < modeSwitch.getNumSegments(); ++i)
        {
            SCOPED_TRACE (modeSwitch.getSegments()[i].toStdString());
            const auto colour = i == modeSwitch.getSelectedIndex() ? SegmentedSwitch::selectedTextColour : SegmentedSwitch::textColour;
            const auto ink = [colour] (juce::Colour c) { return GuiTest::colourDistance (c, colour) <= 60; };
            const auto area = modeSwitch.localAreaToGlobal (modeSwitch.getSegmentBounds (i)) * mode.desktopScale;
            const auto box = inkBox (shot, area, ink);
            EXPECT_FALSE (box.isEmpty());
            EXPECT_TRUE (area.reduced (2 * s).contains (box)) << "ink " << box.toString() << " in " << area.toString();
            const auto textWidth = modeFont.getStringWidthFloat (modeSwitch.getSegments()[i]) * (float) s;
            EXPECT_GT ((float) box.getWidth(), textWidth * 0.85f);
            EXPECT_LT ((float) box.getWidth(), textWidth * 1.1f);
            result.modeNames.push_back (box - area.getPosition());
        }

        // No two controls overlap.
        for (auto* a : editor->getChildren())
            for (auto* b : editor->getChildren())
                if (a < b && a->isVisible() && b->isVisible())
                {
                    EXPECT_FALSE (physical (*a).intersects (physical (*b))) << physical (*a).toString() << " and " << physical (*b).toString();
                }
    }

    // The preset menu, open: every name whole inside its item.
    auto& presetBox = editor->getPresetBox();
    GuiTest::click (presetBox, presetBox.getLocalBounds().getCentre(), GuiTest::nextEventTime());
    const auto modal = [] { return juce::Component::getCurrentlyModalComponent(); };
    EXPECT_TRUE (GuiTest::pumpUntil ([&] { return modal() != nullptr; }, 2000)) << "no menu";
    if (auto* menu = modal())
    {
        GuiTest::pumpMessages (300);
        const auto menuShotName = juce::String ("editor-scale-") + mode.name + "-menu.png";
        const auto menuShot = GuiTest::takeScreenshot (GuiTest::getOutputFolder().getChildFile (menuShotName));
        SCOPED_TRACE (("screenshot: " + GuiTest::getOutputFolder().getChildFile (menuShotName).getFullPathName()).toStdString());
        const auto menuArea = physical (*menu);
        EXPECT_TRUE (juce::Rectangle<int> (menuShot.getWidth(), menuShot.getHeight()).contains (menuArea)) << "on the screen";
        EXPECT_EQ (menu->getNumChildComponents(), presetBox.getNumItems());

        // The item ticked as the one shown also shows its tick left of the name.
        const auto menuFont = FontManager::getInstance()->getFont ("Roboto-Bold", 14.0f);
        const auto itemInk = [] (juce::Colour c) { return GuiTest::colourDistance (c, juce::Colour (0xffd1d8df)) <= 80; };
        for (int i = 0; i < menu->getNumChildComponents(); ++i)
        {
            SCOPED_TRACE (presetBox.getItemText (i).toStdString());
            const auto item = physical (*menu->getChildComponent (i));
            const auto box = inkBox (menuShot, item, itemInk);
            EXPECT_FALSE (box.isEmpty());
            EXPECT_TRUE (item.reduced (s).contains (box)) << "ink " << box.toString() << " in " << item.toString();
            if (presetBox.getItemId (i) != presetBox.getSelectedId())
            {
                const auto textWidth = menuFont.getStringWidthFloat (presetBox.getItemText (i)) * (float) s;
                EXPECT_GT ((float) box.getWidth(), textWidth * 0.85f);
                EXPECT_LT ((float) box.getWidth(), textWidth * 1.1f);
            }
            result.menuItems.push_back (item - physical (*menu->getChildComponent (0)).getPosition());
            result.menuNames.push_back (box - item.getPosition());
        }
        juce::PopupMenu::dismissAllActiveMenus();
        GuiTest::pumpMessages (100);
    }

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    host.reset();
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    GuiTest::pumpMessages (100);
    return result;
}
} // namespace

TEST (EditorScale, LabelsStayWholeAndInPlaceAtScaleOneAndTwo)
{
    const ScaleMode modes[] = { { "1", 1.0f, 1.0f }, { "host-2", 2.0f, 1.0f }, { "desktop-2", 1.0f, 2.0f } };
    std::vector<ScaledWindow> windows;

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        windows.push_back (showScaled (mode));
    }

    // At scale 2 every label sits where it sits at scale 1, twice as far from the origin and
    // twice as large: the text is drawn at the finer resolution, not cut or moved.
    const auto& one = windows[0];
    for (size_t w = 1; w < windows.size(); ++w)
    {
        SCOPED_TRACE (modes[w].name);
        const auto& two = windows[w];
        // NanoVG advances its glyphs by whole pixels, so a line of text at scale 1 may be a
        // pixel or two narrower or wider than half of itself at scale 2.
        const auto expectScaled = [] (juce::Range<int> atOne, juce::Range<int> atTwo, const char* what, int tolerance = 3)
        {
            EXPECT_NEAR (atTwo.getStart(), 2 * atOne.getStart(), tolerance) << what;
            EXPECT_NEAR (atTwo.getEnd(), 2 * atOne.getEnd(), tolerance) << what;
        };

        ASSERT_EQ (two.freqLabels.size(), one.freqLabels.size());
        for (size_t i = 0; i < one.freqLabels.size(); ++i)
            expectScaled (one.freqLabels[i], two.freqLabels[i], "frequency label", 6);

        ASSERT_EQ (two.ampLabels.size(), one.ampLabels.size());
        for (size_t i = 0; i < one.ampLabels.size(); ++i)
            expectScaled (one.ampLabels[i], two.ampLabels[i], "level label");

        ASSERT_EQ (two.knobLabels.size(), one.knobLabels.size());
        for (size_t i = 0; i < one.knobLabels.size(); ++i)
        {
            expectScaled (one.knobLabels[i].getHorizontalRange(), two.knobLabels[i].getHorizontalRange(), "knob label");
            expectScaled (one.knobLabels[i].getVerticalRange(), two.knobLabels[i].getVerticalRange(), "knob label");
        }
        expectScaled (one.presetName.getHorizontalRange(), two.presetName.getHorizontalRange(), "preset name");
        expectScaled (one.presetName.getVerticalRange(), two.presetName.getVerticalRange(), "preset name");

        const auto expectScaledBoxes = [&expectScaled] (const std::vector<juce::Rectangle<int>>& atOne,
                                                        const std::vector<juce::Rectangle<int>>& atTwo, const char* what)
        {
            ASSERT_EQ (atTwo.size(), atOne.size()) << what;
            for (size_t i = 0; i < atOne.size(); ++i)
            {
                expectScaled (atOne[i].getHorizontalRange(), atTwo[i].getHorizontalRange(), what);
                expectScaled (atOne[i].getVerticalRange(), atTwo[i].getVerticalRange(), what);
            }
        };
        expectScaledBoxes (one.modeNames, two.modeNames, "mode switch name");
        expectScaledBoxes (one.menuItems, two.menuItems, "preset menu item");
        expectScaledBoxes (one.menuNames, two.menuNames, "preset menu name");
    }
}

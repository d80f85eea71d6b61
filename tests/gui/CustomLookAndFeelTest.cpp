// The look-and-feel's tooltips: placement away from the pointer, inside the parent, colours
// and line breaks.
#include "tests/gui/GuiTestSupport.h"

#include "gui/CustomLookAndFeel.h"

#include <gtest/gtest.h>

using namespace vk;

TEST (CustomLookAndFeel, TooltipOpensAwayFromThePointerTowardsTheMiddle)
{
    CustomLookAndFeel lookAndFeel;
    const juce::String tip = "Help - Display Help";
    const juce::Rectangle<int> window (0, 0, 456, 520);

    struct Case
    {
        const char* name;
        juce::Point<int> mouse;
        juce::Rectangle<int> parent;
        bool left, above;
    };

    const Case cases[] = {
        { "top left quarter", { 40, 30 }, window, false, false },
        { "right half", { 400, 30 }, window, true, false },
        { "bottom half", { 40, 480 }, window, false, true },
        { "help button corner", { 432, 500 }, window, true, true },
        { "exact centre counts as left and top", { 228, 260 }, window, false, false },
        { "offset parent, just past its centre", { 329, 461 }, { 100, 200, 456, 520 }, true, true },
    };

    const float textWidth = juce::Font (16.0f).getStringWidthFloat (tip);
    const float textHeight = juce::Font (16.0f).getHeight();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = lookAndFeel.getTooltipBounds (tip, c.mouse, c.parent);

        EXPECT_NEAR (r.getWidth(), textWidth + 24.0f, 2.0f);
        EXPECT_NEAR (r.getHeight(), textHeight + 20.0f, 2.0f);
        EXPECT_TRUE (c.parent.contains (r));

        if (c.left)
            EXPECT_EQ (r.getRight(), c.mouse.x - 12);
        else
            EXPECT_EQ (r.getX(), c.mouse.x + 24);

        if (c.above)
            EXPECT_EQ (r.getBottom(), c.mouse.y - 6);
        else
            EXPECT_EQ (r.getY(), c.mouse.y + 6);
    }
}

TEST (CustomLookAndFeel, TooltipStaysInsideItsParentArea)
{
    CustomLookAndFeel lookAndFeel;
    const juce::String tip = "Wet Limit Frequency - Signal is untouched before";

    // Opening to the right would spill over the right edge: it is pushed back in.
    const juce::Rectangle<int> narrow (0, 0, 400, 300);
    const auto pushed = lookAndFeel.getTooltipBounds (tip, { 150, 20 }, narrow);
    EXPECT_EQ (pushed.getRight(), 400);
    EXPECT_TRUE (narrow.contains (pushed));

    // An area smaller than the tip: cut to the area, at its origin.
    const juce::Rectangle<int> tiny (10, 20, 60, 30);
    EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 65, 45 }, tiny), tiny);
    EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 11, 21 }, tiny), tiny);

    // An empty tip still gives a small, valid box.
    const auto empty = lookAndFeel.getTooltipBounds ({}, { 40, 30 }, narrow);
    EXPECT_GE (empty.getWidth(), 24);
    EXPECT_TRUE (narrow.contains (empty));
}

TEST (CustomLookAndFeel, TooltipDrawsDarkPanelGreyBorderLightText)
{
    CustomLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 220, 40, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, "Help - Display Help", 220, 40);
    }

    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff565667));
    EXPECT_EQ (image.getPixelAt (1, 20), juce::Colour (0xff565667));
    EXPECT_EQ (image.getPixelAt (219, 39), juce::Colour (0xff565667));
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (0xff19193b));
    EXPECT_EQ (image.getPixelAt (216, 36), juce::Colour (0xff19193b));
    EXPECT_GT (GuiTest::countPixelsNear (image, { 20, 8, 180, 24 }, juce::Colour (0xffd1d8df), 40), 20);
}

// With an area set (the editor leaves out its OpenGL spectrum, which would hide a tip), tips
// open towards the middle of that area and stay inside it.
TEST (CustomLookAndFeel, TooltipKeepsToTheAreaItIsGiven)
{
    CustomLookAndFeel lookAndFeel;
    const juce::Rectangle<int> window (0, 0, 456, 520);
    const juce::Rectangle<int> controls (0, 236, 456, 284);
    const juce::String tall = "1\n2\n3\n4\n5\n6\n7\n8";
    const juce::String wide = "Wet Limit Frequency - Signal is untouched before";

    struct Case
    {
        const char* name;
        juce::String tip;
        juce::Point<int> mouse;
        bool below;
    };

    // Pointer below the window's middle but above the controls' middle: the tip opens below it.
    const Case cases[] = {
        { "tall tip under the spectrum", tall, { 84, 320 }, true },
        { "tall tip low in the controls", tall, { 84, 480 }, false },
        { "short tip right at the spectrum's edge", wide, { 300, 240 }, true },
        { "pointer over the spectrum", wide, { 300, 100 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lookAndFeel.setTooltipArea (controls);
        const auto r = lookAndFeel.getTooltipBounds (c.tip, c.mouse, window);
        lookAndFeel.setTooltipArea ({});
        const auto unrestricted = lookAndFeel.getTooltipBounds (c.tip, c.mouse, window);

        EXPECT_TRUE (controls.contains (r)) << r.toString();
        EXPECT_EQ (r.getWidth(), unrestricted.getWidth());
        EXPECT_EQ (r.getHeight(), unrestricted.getHeight()) << "nothing cut off";
        if (c.below)
            EXPECT_GE (r.getY(), c.mouse.y);
        else
            EXPECT_LT (r.getBottom(), c.mouse.y);
    }

    // An area outside the window's leaves the whole window.
    lookAndFeel.setTooltipArea ({ 600, 0, 100, 100 });
    EXPECT_TRUE (window.contains (lookAndFeel.getTooltipBounds (wide, { 40, 30 }, window)));
}

// A tip of several lines is as wide as its widest line and as tall as all of them, and draws
// each line, left-aligned, on a line of its own.
TEST (CustomLookAndFeel, TooltipBreaksLinesWhereTheTextDoes)
{
    CustomLookAndFeel lookAndFeel;
    const juce::String tip = "Mode\nThe widest line of this tip\nEnd";
    const juce::Font font (CustomLookAndFeel::tooltipFontHeight);

    const auto r = lookAndFeel.getTooltipBounds (tip, { 40, 30 }, { 0, 0, 456, 520 });
    EXPECT_NEAR (r.getWidth(), font.getStringWidthFloat ("The widest line of this tip") + 24.0f, 2.0f);
    EXPECT_NEAR (r.getHeight(), 3.0f * font.getHeight() + 20.0f, 3.0f);

    juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, tip, r.getWidth(), r.getHeight());
    }

    // Rows and columns with text, inside the border.
    const juce::Colour text (0xffd1d8df);
    const auto inked = [&] (int x, int y) { return GuiTest::colourDistance (image.getPixelAt (x, y), text) <= 60; };
    std::vector<juce::Range<int>> lines;
    int left = image.getWidth(), right = 0;
    for (int y = 2; y < image.getHeight() - 2; ++y)
    {
        bool any = false;
        for (int x = 2; x < image.getWidth() - 2; ++x)
            if (inked (x, y))
            {
                any = true;
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
        if (any && ! lines.empty() && lines.back().getEnd() >= y - 1)
            lines.back().setEnd (y + 1);
        else if (any)
            lines.emplace_back (y, y + 1);
    }
    EXPECT_EQ (lines.size(), 3u);
    EXPECT_NEAR (left, 12, 2) << "the block's left edge";
    EXPECT_NEAR (right, image.getWidth() - 12, 3) << "the widest line reaches the right margin";

    // "Mode" and "End" start at the block's left edge, like the widest line.
    for (const auto& line : lines)
    {
        int first = image.getWidth();
        for (int y = line.getStart(); y < line.getEnd(); ++y)
            for (int x = 2; x < first; ++x)
                if (inked (x, y))
                    first = x;
        EXPECT_NEAR (first, left, 2);
    }
}

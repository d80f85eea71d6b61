#include "gui/FontManager.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

using namespace vk;

TEST (FontManager, OneInstanceWithItsFontsRegisteredOnce)
{
    auto* manager = FontManager::getInstance();
    ASSERT_NE (manager, nullptr);

    const juce::Typeface::Ptr typefaces[] = { manager->getTypeface ("Font-Bold"), manager->getTypeface ("OpenSans-ExtraBold"),
                                              manager->getTypeface ("Roboto-Bold"), manager->getTypeface ("Font-Regular") };
    for (const auto& t : typefaces)
        EXPECT_NE (t, nullptr);

    // A second call neither makes a new manager nor registers the fonts again.
    EXPECT_EQ (FontManager::getInstance(), manager);
    EXPECT_EQ (manager->getTypeface ("Font-Bold"), typefaces[0]);
    EXPECT_EQ (manager->getTypeface ("Roboto-Bold"), typefaces[2]);
}

TEST (FontManager, RegisteredFontsCarryTheirFamiliesAndHeight)
{
    struct Case
    {
        const char* name;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        { "Roboto-Bold", "Roboto", "Bold" },
        { "Font-Bold", "Roboto", "Bold" },
        { "Font-Regular", "Roboto", "Regular" },
        { "OpenSans-ExtraBold", "Open Sans", "Extrabold" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto font = FontManager::getInstance()->getFont (c.name, 13.0f);
        EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
        EXPECT_EQ (font.getTypefacePtr(), FontManager::getInstance()->getTypeface (c.name));
        EXPECT_EQ (font.getTypefacePtr()->getName(), juce::String (c.family));
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), juce::String (c.style));
    }
}

TEST (FontManager, UnknownNameGivesTheDefaultFontAtItsDefaultHeight)
{
    const auto font = FontManager::getInstance()->getFont ("Arial", 13.0f);
    const juce::Font defaultFont;
    EXPECT_FLOAT_EQ (font.getHeight(), defaultFont.getHeight());
    EXPECT_EQ (font.getTypefaceName(), defaultFont.getTypefaceName());
    EXPECT_EQ (FontManager::getInstance()->getTypeface ("Arial"), nullptr);
}

TEST (FontManager, AddingFontsReplacesByNameAndRefusesBadData)
{
    auto* manager = FontManager::getInstance();

    const char garbage[] = "not a font at all";
    EXPECT_FALSE (manager->addFontFromBinary (garbage, sizeof (garbage), "Broken"));
    EXPECT_FALSE (manager->addFontFromBinary (nullptr, 0, "Broken"));
    EXPECT_FALSE (manager->addFontFromBinary (BinaryData::RobotoBold_ttf, 64, "Broken")); // cut short
    EXPECT_EQ (manager->getTypeface ("Broken"), nullptr);

    EXPECT_TRUE (manager->addFontFromBinary (BinaryData::fontregular_ttf, (unsigned long) BinaryData::fontregular_ttfSize,
                                             "Replaceable"));
    EXPECT_TRUE (manager->addFontFromBinary (BinaryData::OpenSansExtraBold_ttf,
                                             (unsigned long) BinaryData::OpenSansExtraBold_ttfSize, "Replaceable"));
    EXPECT_EQ (manager->getTypeface ("Replaceable")->getName(), juce::String ("Open Sans"));
}

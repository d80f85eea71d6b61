#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace vk
{
// The process-wide owner of the embedded fonts, registered under fixed names:
// "Font-Bold", "OpenSans-ExtraBold", "Roboto-Bold" and "Font-Regular".
// Message thread only (painting and widget construction). Never destroyed: the typefaces
// live as long as the module.
class FontManager
{
public:
    // The single instance, created with its fonts on the first call.
    static FontManager* getInstance();

    // Registers the four embedded fonts.
    void initializeFonts();

    // Whether the typeface could be made; it then replaces any earlier one of that name.
    bool addFontFromBinary (const void* data, unsigned long size, const juce::String& name);

    // The named font at the height, or the framework's default font at its default height.
    juce::Font getFont (const juce::String& name, float height) const;

    // The registered typeface, or null.
    juce::Typeface::Ptr getTypeface (const juce::String& name) const;

private:
    FontManager();

    std::map<juce::String, juce::Typeface::Ptr> fonts;

    JUCE_DECLARE_NON_COPYABLE (FontManager)
};
} // namespace vk

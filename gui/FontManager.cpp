#include "gui/FontManager.h"

#include "BinaryData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace vk
{
namespace
{
// JUCE 7's Linux typeface dereferences a face that FreeType failed to open (or one without
// a character map), so data is only handed over once FreeType has accepted it here.
bool isLoadableFont (const void* data, unsigned long size)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    auto loadable = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0;
    if (loadable)
    {
        loadable = face->num_charmaps > 0;
        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return loadable;
}
} // namespace

FontManager* FontManager::getInstance()
{
    // Deliberately never deleted: typefaces may still be referenced while the module unloads.
    static FontManager* instance = new FontManager();
    return instance;
}

FontManager::FontManager()
{
    initializeFonts();
}

void FontManager::initializeFonts()
{
    addFontFromBinary (BinaryData::fontbold_ttf, (unsigned long) BinaryData::fontbold_ttfSize, "Font-Bold");
    addFontFromBinary (BinaryData::OpenSansExtraBold_ttf, (unsigned long) BinaryData::OpenSansExtraBold_ttfSize,
                       "OpenSans-ExtraBold");
    addFontFromBinary (BinaryData::RobotoBold_ttf, (unsigned long) BinaryData::RobotoBold_ttfSize, "Roboto-Bold");
    addFontFromBinary (BinaryData::fontregular_ttf, (unsigned long) BinaryData::fontregular_ttfSize, "Font-Regular");
}

bool FontManager::addFontFromBinary (const void* data, unsigned long size, const juce::String& name)
{
    if (data == nullptr || size == 0 || ! isLoadableFont (data, size))
        return false;

    auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    if (typeface == nullptr)
        return false;

    fonts[name] = typeface;
    return true;
}

juce::Font FontManager::getFont (const juce::String& name, float height) const
{
    if (auto typeface = getTypeface (name))
        return juce::Font (typeface).withHeight (height);

    return juce::Font();
}

juce::Typeface::Ptr FontManager::getTypeface (const juce::String& name) const
{
    const auto it = fonts.find (name);
    return it != fonts.end() ? it->second : nullptr;
}
} // namespace vk

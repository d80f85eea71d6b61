/*
 * Checks the generated resource table against a hand-written list of twelve entries. The name and
 * original-filename arrays must match that list index by index, and each name must look up to the
 * exact pointer and size listed. Names that are not in the table must give null with a size of
 * zero. The content is then checked by kind: PNG headers are read for pixel sizes, fonts are
 * compared byte for byte with files on disk, and the SVG and the PDF are searched as text.
 */
#include "BinaryData.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The generated resource table: lookup by name and by source file name, and the content of
// every entry (PNG sizes, fonts as installed, the SVG knob, the PDF manual).

namespace
{
// One expected entry: the identifier used in the generated header, the file name it was built
// from, and the data pointer and byte size that lookup should return.
struct Resource
{
    const char* name;
    const char* originalFilename;
    const char* data;
    int size;
};

// Order matters here, because TableListsEveryResourceInOrder compares namedResourceList[i] with
// resources[i]. A new resource must go in at the same index as in the generated table, and the
// count asserted below must rise with it.
const Resource resources[] = {
    { "background_png", "background.png", BinaryData::background_png, BinaryData::background_pngSize },
    { "checkbox_checked_png", "checkbox_checked.png", BinaryData::checkbox_checked_png, BinaryData::checkbox_checked_pngSize },
    { "checkbox_unchecked_png", "checkbox_unchecked.png", BinaryData::checkbox_unchecked_png, BinaryData::checkbox_unchecked_pngSize },
    { "fontbold_ttf", "font-bold.ttf", BinaryData::fontbold_ttf, BinaryData::fontbold_ttfSize },
    { "fontregular_ttf", "font-regular.ttf", BinaryData::fontregular_ttf, BinaryData::fontregular_ttfSize },
    { "help_button_png", "help_button.png", BinaryData::help_button_png, BinaryData::help_button_pngSize },
    { "help_button_over_png", "help_button_over.png", BinaryData::help_button_over_png, BinaryData::help_button_over_pngSize },
    { "knob_svg", "knob.svg", BinaryData::knob_svg, BinaryData::knob_svgSize },
    { "Vorn_manual_pdf", "Vorn_manual.pdf", BinaryData::Vorn_manual_pdf, BinaryData::Vorn_manual_pdfSize },
    { "OpenSansExtraBold_ttf", "OpenSans-ExtraBold.ttf", BinaryData::OpenSansExtraBold_ttf, BinaryData::OpenSansExtraBold_ttfSize },
    { "plugname_png", "plugname.png", BinaryData::plugname_png, BinaryData::plugname_pngSize },
    { "RobotoBold_ttf", "Roboto-Bold.ttf", BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize },
};

// Copies exactly size bytes, so zero bytes inside binary data stay in the string. The comparisons
// below then see the whole resource, not just the part before the first zero.
std::string asText (const char* data, int size)
{
    return std::string (data, (size_t) size);
}

// Width and height from a PNG's header chunk.
std::pair<int, int> pngSize (const char* data, int size)
{
    // Needs at least 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk type, then 4 each of
    // width and height. Shorter data, or data without the expected signature and an IHDR chunk,
    // gives {-1, -1}, which matches no expected size.
    if (size < 24 || std::memcmp (data, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp (data + 12, "IHDR", 4) != 0)
        return { -1, -1 };
    // Reads four bytes most significant first, the byte order PNG uses for integers. Going through
    // unsigned char keeps bytes above 127 from being sign-extended; for example, bytes 00 00 01 c6
    // give 454.
    auto be32 = [&] (int offset)
    {
        const auto* p = reinterpret_cast<const unsigned char*> (data + offset);
        return (int) ((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
    };
    // Width is at offset 16 and height at offset 20, directly after the IHDR type field at offset
    // 12.
    return { be32 (16), be32 (20) };
}
} // namespace

TEST (BinaryData, TableListsEveryResourceInOrder)
{
    // ASSERT rather than EXPECT, because with a larger count the loop below would index past the
    // end of resources.
    ASSERT_EQ (BinaryData::namedResourceListSize, 12);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], resources[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], resources[i].originalFilename);
    }
}

TEST (BinaryData, LookupByNameGivesDataAndSize)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        int size = -1;
        // Compares pointers, not contents: lookup must return the very array that the named symbol
        // refers to.
        EXPECT_EQ (BinaryData::getNamedResource (r.name, size), r.data);
        EXPECT_EQ (size, r.size);
        EXPECT_GT (size, 0);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.name), r.originalFilename);
    }
}

TEST (BinaryData, UnknownNamesGiveNothing)
{
    // Lookup is exact, so the source file name, the empty string and a name differing only in case
    // all count as unknown.
    for (const char* name : { "knob.svg", "", "KNOB_SVG", "missing" })
    {
        // Starting at 123 shows that a miss actively writes zero into size, rather than leaving it
        // untouched.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr) << name;
    }

    int size = 123;
    // A null name is treated like any other unknown name.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (BinaryData, PicturesHaveTheirLayoutSizes)
{
    struct Picture
    {
        const char* data;
        int size;
        int width, height;
    };
    const Picture pictures[] = {
        { BinaryData::background_png, BinaryData::background_pngSize, 454, 520 },
        { BinaryData::checkbox_checked_png, BinaryData::checkbox_checked_pngSize, 20, 20 },
        { BinaryData::checkbox_unchecked_png, BinaryData::checkbox_unchecked_pngSize, 20, 20 },
        { BinaryData::help_button_png, BinaryData::help_button_pngSize, 20, 20 },
        { BinaryData::help_button_over_png, BinaryData::help_button_over_pngSize, 20, 20 },
        { BinaryData::plugname_png, BinaryData::plugname_pngSize, 119, 14 },
    };
    for (const auto& p : pictures)
        EXPECT_EQ (pngSize (p.data, p.size), std::make_pair (p.width, p.height));

    // The two states of each picture pair differ.
    EXPECT_NE (asText (BinaryData::checkbox_checked_png, BinaryData::checkbox_checked_pngSize),
               asText (BinaryData::checkbox_unchecked_png, BinaryData::checkbox_unchecked_pngSize));
    EXPECT_NE (asText (BinaryData::help_button_png, BinaryData::help_button_pngSize),
               asText (BinaryData::help_button_over_png, BinaryData::help_button_over_pngSize));
}

TEST (BinaryData, FontsAreTheInstalledFiles)
{
    struct Font
    {
        const char* data;
        int size;
        const char* file;
    };
    const Font fonts[] = {
        { BinaryData::fontbold_ttf, BinaryData::fontbold_ttfSize, "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf" },
        { BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize, "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf" },
        { BinaryData::fontregular_ttf, BinaryData::fontregular_ttfSize, "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf" },
        { BinaryData::OpenSansExtraBold_ttf, BinaryData::OpenSansExtraBold_ttfSize, "/usr/share/fonts/truetype/open-sans/OpenSans-ExtraBold.ttf" },
    };
    for (const auto& f : fonts)
    {
        SCOPED_TRACE (f.file);
        juce::MemoryBlock installed;
        // ASSERT ends the test if a file cannot be read or its size differs, so the memcmp below
        // never reads past either buffer.
        ASSERT_TRUE (juce::File (f.file).loadFileAsData (installed));
        ASSERT_EQ ((size_t) f.size, installed.getSize());
        EXPECT_EQ (std::memcmp (f.data, installed.getData(), installed.getSize()), 0);
    }
}

TEST (BinaryData, KnobIsASquareSvgFace)
{
    const auto svg = asText (BinaryData::knob_svg, BinaryData::knob_svgSize);
    // Plain substring searches: the SVG is not parsed, only checked for its root tag, its viewBox
    // and two colour values.
    EXPECT_NE (svg.find ("<svg"), std::string::npos);
    EXPECT_NE (svg.find ("viewBox=\"0 0 19.12 19.05\""), std::string::npos);
    EXPECT_NE (svg.find ("#19193b"), std::string::npos);
    EXPECT_NE (svg.find ("#6a6aff"), std::string::npos);
}

TEST (BinaryData, ManualIsAPdfOfSeveralPages)
{
    const auto pdf = asText (BinaryData::Vorn_manual_pdf, BinaryData::Vorn_manual_pdfSize);
    // rfind starting at position 0 can only match at the very start, so this asserts that the data
    // begins with the header.
    ASSERT_EQ (pdf.rfind ("%PDF-", 0), 0u);
    EXPECT_NE (pdf.find ("%%EOF"), std::string::npos);

    int pages = 0;
    // Counts every "/Type /Page" except those that continue as "/Type /Pages", the 12-character
    // page-tree entry. Searching again from pos + 1 moves past the current match.
    for (size_t pos = pdf.find ("/Type /Page"); pos != std::string::npos; pos = pdf.find ("/Type /Page", pos + 1))
        if (pdf.compare (pos, 12, "/Type /Pages") != 0)
            ++pages;
    EXPECT_GE (pages, 3);

    // A viewer shows the document title in its window, not the temporary file's name.
    EXPECT_NE (pdf.find ("/Title (Vorn Ketra Manual)"), std::string::npos);
}

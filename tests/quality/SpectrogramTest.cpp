// Spectrogram pictures: valid PNG files of the stated size, with the picture's axes right (a
// steady sine is a bright line at its frequency's row, and time runs left to right).

#include "quality/PngFile.h"
#include "quality/Spectrogram.h"
#include "quality/SpectrogramPlots.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace vk;

namespace
{
constexpr double rate = 44100.0;

// Brightness of a pixel: the colour ramp rises in every channel's sum.
int brightness (const PngFile::Image& image, int x, int y)
{
    const auto* p = image.pixels.data() + ((size_t) y * (size_t) image.width + (size_t) x) * 3;
    return p[0] + p[1] + p[2];
}

class SpectrogramTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folder { "vk-spectrogram" };
    juce::File dir() const { return folder.getFile(); }
    void TearDown() override { dir().deleteRecursively(); }
};
} // namespace

TEST_F (SpectrogramTest, PlotsAreValidPngsAndASineIsALineAtItsRow)
{
    // A 1 kHz sine for the first half, then a 3 kHz one, over quiet noise.
    std::vector<float> sines, noise;
    uint32_t state = 99;
    const int n = (int) (2.0 * rate);
    for (int i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        noise.push_back (1e-3f * ((float) (state >> 8) / 16777216.0f - 0.5f));
        sines.push_back ((float) (0.5 * std::sin (2.0 * M_PI * (i < n / 2 ? 1000.0 : 3000.0) * i / rate)));
    }
    std::vector<float> mixture (sines);
    for (int i = 0; i < n; ++i)
        mixture[(size_t) i] += noise[(size_t) i];

    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE (SpectrogramPlots::writePictures (dir().getFullPathName().toStdString(),
                                                  { { "mixture", mixture }, { "noise", noise } }, rate, written, error))
        << error;
    ASSERT_EQ (written.size(), 2u);

    for (const auto& path : written)
    {
        std::ifstream file (path, std::ios::binary);
        char signature[8] {};
        file.read (signature, 8);
        EXPECT_EQ (std::string (signature, 8), std::string ("\x89PNG\r\n\x1a\n", 8)) << path;
    }

    PngFile::Image image;
    ASSERT_TRUE (PngFile::read (written[0], image, error)) << error;
    ASSERT_EQ (image.width, Spectrogram::width);
    ASSERT_EQ (image.height, Spectrogram::height);

    // In each half, the brightest row is the sine's (within a row or two of the bin spacing).
    for (const auto& [hz, x] : { std::pair { 1000.0, image.width / 4 }, std::pair { 3000.0, 3 * image.width / 4 } })
    {
        int brightestRow = 0;
        for (int y = 0; y < image.height; ++y)
            if (brightness (image, x, y) > brightness (image, x, brightestRow))
                brightestRow = y;
        EXPECT_NEAR (brightestRow, Spectrogram::rowOf (hz), 2.0) << hz << " Hz";
        // Far from the line, the noise 100 dB down is dark.
        EXPECT_LT (brightness (image, x, (int) Spectrogram::rowOf (200.0)), 100) << hz << " Hz";
    }

    // The quiet noise alone, on the mixture's colour scale, is dark everywhere.
    PngFile::Image quiet;
    ASSERT_TRUE (PngFile::read (written[1], quiet, error)) << error;
    int brightest = 0;
    for (int y = 0; y < quiet.height; ++y)
        for (int x = 0; x < quiet.width; ++x)
            brightest = std::max (brightest, brightness (quiet, x, y));
    EXPECT_LT (brightest, 200);
}

TEST_F (SpectrogramTest, AFullSetForARealMixture)
{
    SpectrogramPlots::Request request;
    request.method = "hpr2"; // the plug-in's renders have tests of their own; this checks the set
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE (SpectrogramPlots::write (dir().getFullPathName().toStdString(), request, written, error)) << error;
    ASSERT_EQ (written.size(), 5u);
    for (const auto& name : { "mixture", "harmonic", "ketra", "harmonic-truth", "noise-truth" })
    {
        PngFile::Image image;
        EXPECT_TRUE (PngFile::read (dir().getChildFile (juce::String (name) + ".png").getFullPathName().toStdString(),
                                    image, error))
            << error;
        EXPECT_EQ (image.width, Spectrogram::width) << name;
    }

    // A name that is not in the corpus, and a pair the wrong way round, are errors that list the sources.
    for (const char* mixture : { "singing+thunder", "ocean+singing" })
    {
        request.mixture = mixture;
        error.clear();
        EXPECT_FALSE (SpectrogramPlots::write (dir().getFullPathName().toStdString(), request, written, error));
        EXPECT_NE (error.find ("drums-gmrock"), std::string::npos) << error;
    }
    request.mixture = "singing+ocean";
    request.method = "median";
    EXPECT_FALSE (SpectrogramPlots::write (dir().getFullPathName().toStdString(), request, written, error));
    EXPECT_NE (error.find ("hpr3"), std::string::npos) << error;
}

/*
 * Draws the spectrum view through JUCE's OpenGL component on a virtual X display and reads every
 * frame back. Pixel checks are placed from the view's own curve and axis data. Capturing wraps a
 * component so that each renderOpenGL copies the framebuffer under a mutex, while the test thread
 * polls the frame count and then samples pixels. The fixture starts the display and JUCE's GUI for
 * each test and removes the window before shutting down the GUI. TestSpectra supplies fixed noise
 * and harmonic spectra to draw.
 */
#include "VirtualDisplay.h"

#include "display/Axis.h"
#include "display/Curve.h"
#include "display/KetraSpectrum.h"
#include "display/SpectrumComponentGL.h"
#include "display/SpectrumViewNVG.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <vector>

using namespace vk;

// The spectrum display rendered by OpenGL (Mesa under a private Xvfb), read back with
// glReadPixels and checked against the geometry of its curves and axes. The picture is
// written to the build tree for a look.

namespace
{
struct Rgb
{
    // Channels are 0..255 from the unsigned byte read-back, and alpha is dropped.
    int r, g, b;
};

// Reads back each rendered frame; the newest one is kept.
template <typename Base>
class Capturing : public Base
{
public:
    // Frames write the members below: they end before the members go.
    ~Capturing() override { this->stopRendering(); }

    // Called by JUCE's OpenGL renderer after the base class has drawn the frame, so the read-back
    // shows the finished picture.
    void renderOpenGL() override
    {
        Base::renderOpenGL();

        const auto w = this->getWidth();
        const auto h = this->getHeight();
        // Four bytes per pixel, so a 456 x 236 frame takes 430,464 bytes. Pack alignment 1 keeps
        // the rows free of padding.
        std::vector<juce::uint8> buffer ((size_t) (w * h * 4));
        juce::gl::glPixelStorei (juce::gl::GL_PACK_ALIGNMENT, 1);
        // glReadPixels returns rows from the bottom of the framebuffer, which pixel() and
        // toImage() flip.
        juce::gl::glReadPixels (0, 0, w, h, juce::gl::GL_RGBA, juce::gl::GL_UNSIGNED_BYTE, buffer.data());

        // The buffer is filled before the lock and only moved in, so the test thread never waits
        // through a read-back.
        const std::lock_guard<std::mutex> lock (mutex);
        pixels = std::move (buffer);
        width = w;
        height = h;
        // The count rises inside the lock, so once the test sees it increase, the matching pixels
        // are already stored.
        ++frames;
    }

    int getFrames() const { return frames.load(); }

    // y counted from the top, like NanoVG's coordinates.
    Rgb pixel (int x, int y) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Buffer row height-1-y is row y from the top. For example, y 0 in a 236-high frame reads
        // buffer row 235.
        const auto* p = pixels.data() + ((size_t) (height - 1 - y) * (size_t) width + (size_t) x) * 4;
        return { p[0], p[1], p[2] };
    }

    juce::Image toImage() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Builds an RGB image, so alpha is dropped, and flips each row the same way as pixel().
        juce::Image image (juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = pixels.data() + ((size_t) (height - 1 - y) * (size_t) width + (size_t) x) * 4;
                image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
            }
        return image;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<juce::uint8> pixels;
    int width = 0;
    int height = 0;
    // Atomic so that renderFrames can poll it without taking the mutex.
    std::atomic<int> frames { 0 };
};

// JUCE's GUI on a private X server for the life of one test.
struct SpectrumComponentGLTest : public ::testing::Test
{
    void SetUp() override
    {
        // Without a display server JUCE's GUI cannot start, so the test is skipped rather than
        // failed.
        if (! display.isRunning())
            GTEST_SKIP() << "Xvfb could not be started";
        // The display is selected before the GUI initialiser is created, so JUCE starts up on it.
        display.useForThisProcess();
        juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        // The window is destroyed first, while JUCE's GUI is still initialised.
        window.reset();
        juceGui.reset();
    }

    void show (juce::Component& content)
    {
        // A plain desktop window the size of the content, added with no style flags.
        window = std::make_unique<juce::Component>();
        window->setSize (content.getWidth(), content.getHeight());
        window->addAndMakeVisible (content);
        window->addToDesktop (0);
        window->setVisible (true);
    }

    // Repaints until a few frames have been read back; false on timeout.
    template <typename Component>
    bool renderFrames (Component& component, int numFrames)
    {
        // The deadline is 30 s on the millisecond counter. Each pass asks for a repaint and runs
        // the message loop for 30 ms so that rendering can happen.
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (component.getFrames() < numFrames)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            component.repaint();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        }
        return true;
    }

    VirtualDisplay display;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui;
    std::unique_ptr<juce::Component> window;
};

// Passes only when every channel is within the tolerance.
bool isNear (Rgb c, Rgb expected, int tolerance)
{
    return std::abs (c.r - expected.r) <= tolerance && std::abs (c.g - expected.g) <= tolerance
           && std::abs (c.b - expected.b) <= tolerance;
}

bool isBlack (Rgb c)
{
    // All channels below 8 count as background.
    return c.r < 8 && c.g < 8 && c.b < 8;
}

bool isGrey (Rgb c, int minLevel, int maxLevel)
{
    // The channels must lie within 6 of each other and red inside the level range. For example,
    // (40, 42, 44) is grey for 20..70.
    return std::abs (c.r - c.g) < 6 && std::abs (c.g - c.b) < 6 && c.r >= minLevel && c.r <= maxLevel;
}

::testing::AssertionResult hasPixel (const std::function<Rgb (int, int)>& pixel, int x0, int y0, int x1, int y1,
                                     const std::function<bool (Rgb)>& wanted, const char* what)
{
    // Scans the rectangle with both ends included and stops at the first match, so x0 == x1 checks
    // a single column.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (wanted (pixel (x, y)))
                return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no " << what << " pixel in x " << x0 << ".." << x1 << ", y " << y0 << ".." << y1;
}

float dBToAmp (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}

// A 220 Hz harmonic series over a sloping noise floor, as magnitude half spectra of a 2048-point
// frame at 44.1 kHz.
struct TestSpectra
{
    TestSpectra()
    {
        constexpr int numBins = 1025;
        constexpr float binWidth = 44100.0f / 2048.0f;
        // A fixed seed gives the same noise on every run, so the sampled pixels stay stable.
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> jitter (-1.5f, 1.5f);

        ketra.resize (numBins);
        harmonic.assign (numBins, 0.0f);
        for (int k = 0; k < numBins; ++k)
        {
            const auto f = (float) k * binWidth;
            // The floor falls 12 dB per decade of (1 + f / 1 kHz): bin 0 is at -70 dB and 9 kHz at
            // about -82 dB, plus up to ±1.5 dB of jitter.
            ketra[(size_t) k] = dBToAmp (-70.0f - 12.0f * std::log10 (1.0f + f / 1000.0f) + jitter (rng));
        }
        for (int h = 1; h <= 40; ++h)
        {
            // Each harmonic takes its nearest bin. With 21.53 Hz bins, 220 Hz is bin 10 and the
            // 40th harmonic, 8800 Hz, is bin 409.
            const auto bin = (int) std::lround (220.0f * (float) h / binWidth);
            // Peaks fall 0.9 dB per harmonic from -30 dB, so the 40th is at -65.1 dB.
            const auto peak = dBToAmp (-30.0f - 0.9f * (float) (h - 1));
            harmonic[(size_t) bin] = peak;
            // The neighbour bins get half the peak amplitude, about -6 dB, unless a louder value
            // is already there.
            harmonic[(size_t) bin - 1] = std::max (harmonic[(size_t) bin - 1], peak * 0.5f);
            harmonic[(size_t) bin + 1] = std::max (harmonic[(size_t) bin + 1], peak * 0.5f);
        }
        output.resize (numBins);
        for (int k = 0; k < numBins; ++k)
            output[(size_t) k] = ketra[(size_t) k] + harmonic[(size_t) k];
    }

    std::vector<float> ketra, harmonic, output;
};

using CapturingSpectrum = Capturing<SpectrumComponentGL>;
using CapturingDefault = Capturing<OpenGLNanoVGComponent>;

// Fill colour over black: the fill opacity after setMix is 0.5.
constexpr Rgb ketraFill { 24, 94, 127 };
constexpr Rgb harmonicFill { 81, 30, 121 };
} // namespace

TEST_F (SpectrumComponentGLTest, SpectrumViewDrawsCurvesAxesAndLegend)
{
    constexpr int width = 456;
    constexpr int height = 236;

    SpectrumViewNVG view;
    // The spectrum object is given the view and the frame parameters. Its curves and axes are read
    // below to place the pixel checks.
    KetraSpectrum spectrum (&view, 44100.0f, 2048);
    CapturingSpectrum component;
    component.setSize (width, height);
    component.setSpectrumView (&view);

    const TestSpectra spectra;
    // Eighty identical updates let the smoothed curves settle on the test spectra before anything
    // is drawn.
    for (int k = 0; k < 80; ++k)
        spectrum.updateCurves (spectra.ketra, spectra.harmonic, spectra.output);
    spectrum.setMix (0.0f);

    show (component);
    // Waits for three frames read back, and the newest one is sampled.
    ASSERT_TRUE (renderFrames (component, 3)) << "no OpenGL frame was rendered";
    ASSERT_TRUE (component.isGLSupported());

    // FileOutputStream appends to an existing file, so the old picture is deleted first.
    const auto picture = juce::File (VK_BUILD_DIR).getChildFile ("spectrum_render.png");
    picture.deleteFile();
    {
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (component.toImage(), out));
    }
    std::cout << "picture: " << picture.getFullPathName() << "\n";

    // Wraps the component so that hasPixel can take any capturing type.
    const std::function<Rgb (int, int)> pixel = [&] (int x, int y) { return component.pixel (x, y); };

    // Columns on a grid line, or near the legend and labels, are not used for the curve checks.
    std::vector<int> gridColumns;
    // Axis positions are fractions of the width, truncated to whole columns. Two columns on either
    // side of each are excluded.
    for (const auto& e : spectrum.getHAxis().entries)
        gridColumns.push_back ((int) ((float) width * e.position));
    auto clearOfGrid = [&] (int x)
    {
        for (auto g : gridColumns)
            if (std::abs (x - g) <= 2)
                return false;
        return true;
    };
    // Curve y counts up from the bottom, while pixel() counts down from the top. For example, 36
    // from the bottom is row 200 in a view 236 high.
    auto toTop = [&] (float yFromBottom) { return (float) height - yFromBottom; };

    const auto& ketra = spectrum.getKetraCurve();
    const auto& harmonic = spectrum.getHarmonicCurve();
    const auto& output = spectrum.getOutputCurve();

    // Noise-only band above 11 kHz: the output line lies on the ketra line, the ketra fill below.
    int checkedNoise = 0;
    // Takes the first six curve points past 86 % of the width (about 392 px) that are at least ten
    // pixels from the right edge and clear of grid lines.
    for (size_t i = 0; i < ketra.xValues.size() && checkedNoise < 6; ++i)
    {
        const auto x = (int) std::lround (ketra.xValues[i]);
        if (ketra.xValues[i] < 0.86f * width || x > width - 10 || ! clearOfGrid (x))
            continue;
        ++checkedNoise;
        SCOPED_TRACE ("noise band at x " + std::to_string (x));

        const auto lineY = (int) std::lround (toTop (output.yValues[i]));
        // The line edges blend with what lies beneath them, so a strongly blue pixel within ±60 of
        // the line colour, in any of three rows, is accepted.
        EXPECT_TRUE (hasPixel (pixel, x, lineY - 1, x, lineY + 1,
                               [] (Rgb c) { return isNear (c, { 200, 200, 255 }, 60) && c.b > 200; }, "output line"));
        // Eight pixels below the ketra line only its fill shows, and eight pixels above the output
        // line nothing is drawn.
        const auto fillY = (int) std::lround (toTop (ketra.yValues[i])) + 8;
        EXPECT_TRUE (isNear (pixel (x, fillY), ketraFill, 14)) << "ketra fill";
        EXPECT_TRUE (isBlack (pixel (x, lineY - 8))) << "above the curves";
    }
    EXPECT_EQ (checkedNoise, 6);

    // Harmonic peaks: the violet fill rises well above the noise floor, up to the output line.
    int checkedPeaks = 0;
    // Takes the first four local maxima of the harmonic curve that stand at least 24 px above the
    // noise floor, lie at x 110 or beyond and are clear of grid lines.
    for (size_t i = 1; i + 1 < harmonic.yValues.size() && checkedPeaks < 4; ++i)
    {
        const auto x = (int) std::lround (harmonic.xValues[i]);
        const auto top = toTop (harmonic.yValues[i]);
        const auto floor = toTop (ketra.yValues[i]);
        const auto isPeak = harmonic.yValues[i] >= harmonic.yValues[i - 1] && harmonic.yValues[i] >= harmonic.yValues[i + 1];
        if (! isPeak || floor - top < 24.0f || ! clearOfGrid (x) || x < 110)
            continue;
        ++checkedPeaks;
        SCOPED_TRACE ("harmonic peak at x " + std::to_string (x));

        // Halfway between the peak and the floor, the pixel must show the harmonic fill colour.
        const auto middle = (int) std::lround ((top + floor) * 0.5f);
        EXPECT_TRUE (isNear (pixel (x, middle), harmonicFill, 14)) << "harmonic fill";
        const auto lineY = (int) std::lround (toTop (output.yValues[i]));
        // A 3 x 3 box around the expected line row allows for the line's slope at the peak.
        EXPECT_TRUE (hasPixel (pixel, x - 1, lineY - 1, x + 1, lineY + 1,
                               [] (Rgb c) { return c.r > 140 && c.g > 140 && c.b > 200; }, "output line"));
        EXPECT_TRUE (isBlack (pixel (x, lineY - 8))) << "above the peak";
    }
    EXPECT_EQ (checkedPeaks, 4);

    // Grid lines: the 1 kHz line and the -20 dB line, grey on black above the curves.
    const auto& hAxis = spectrum.getHAxis();
    const auto& vAxis = spectrum.getVAxis();
    auto findEntry = [] (const Axis& axis, const char* text) -> const Axis::Data*
    {
        for (const auto& e : axis.entries)
            if (e.text == text)
                return &e;
        return nullptr;
    };
    const auto* oneK = findEntry (hAxis, "1kHz");
    const auto* minus20 = findEntry (vAxis, "-20dB");
    // Both entries are found by their label text, and every later grid check depends on them.
    ASSERT_TRUE (oneK != nullptr && minus20 != nullptr);

    const auto gridX = (int) ((float) width * oneK->position);
    // Row 45 lies above the curves, so only the grid line and the black background appear there.
    // The black pixels four columns to either side show that the line is thin.
    EXPECT_TRUE (hasPixel (pixel, gridX - 1, 45, gridX + 1, 45, [] (Rgb c) { return isGrey (c, 20, 70); }, "vertical grid"));
    EXPECT_TRUE (isBlack (pixel (gridX - 4, 45)));
    EXPECT_TRUE (isBlack (pixel (gridX + 4, 45)));

    // Axis positions count up from the bottom, so the row from the top is the height minus the
    // scaled position.
    const auto gridY = height - (int) ((float) height * minus20->position);
    EXPECT_TRUE (hasPixel (pixel, 300, gridY - 1, 300, gridY + 1, [] (Rgb c) { return isGrey (c, 20, 70); }, "horizontal grid"));
    EXPECT_TRUE (isBlack (pixel (300, gridY - 4)));

    // Labels: white text at the bottom under their graduations, and at the left.
    auto white = [] (Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    for (const char* text : { "100Hz", "1kHz", "10kHz", "20kHz" })
    {
        const auto x = (int) ((float) width * findEntry (hAxis, text)->position);
        // Each label is searched in the bottom rows, up to 12 pixels to either side of its
        // graduation.
        EXPECT_TRUE (hasPixel (pixel, x - 12, height - 14, x + 12, height - 3, white, text));
    }
    EXPECT_EQ (findEntry (hAxis, "40kHz"), nullptr);
    for (const char* text : { "-100dB", "-60dB", "-20dB" })
    {
        // The left labels are searched from x 5 to 40, from 6 rows above to 2 rows below their
        // graduation.
        const auto y = (int) ((float) height * (1.0f - findEntry (vAxis, text)->position));
        EXPECT_TRUE (hasPixel (pixel, 5, y - 6, 40, y + 2, white, text));
    }

    // Legend rows 12, 24 and 36 pixels down: the curve colours as swatches, grey text after them.
    const Rgb swatches[3] = { { 49, 188, 255 }, { 162, 61, 243 }, { 200, 200, 255 } };
    // Swatches are matched within 30 per channel, because their edges blend with the black
    // background.
    for (int row = 0; row < 3; ++row)
    {
        const auto y = 12 * (row + 1);
        EXPECT_TRUE (hasPixel (pixel, 45, y - 1, 55, y + 1, [&] (Rgb c) { return isNear (c, swatches[row], 30); }, "swatch"))
            << "legend row " << row;
        EXPECT_TRUE (hasPixel (pixel, 66, y - 5, 95, y + 5, [] (Rgb c) { return isGrey (c, 120, 200); }, "legend text"))
            << "legend row " << row;
    }

    // The separator along the bottom edge.
    for (int x : { 5, 228, 450 })
        EXPECT_TRUE (isGrey (pixel (x, height - 1), 130, 160)) << "separator at x " << x;
}

TEST_F (SpectrumComponentGLTest, DefaultDrawingUsesTheEmbeddedFont)
{
    // With no spectrum view, the base component's own drawing is checked. The white text shows
    // that the embedded font was loaded.
    CapturingDefault component;
    component.setSize (300, 200);
    show (component);
    ASSERT_TRUE (renderFrames (component, 3)) << "no OpenGL frame was rendered";
    ASSERT_TRUE (component.isGLSupported());

    const std::function<Rgb (int, int)> pixel = [&] (int x, int y) { return component.pixel (x, y); };
    EXPECT_TRUE (isNear (pixel (55, 55), { 255, 0, 0 }, 10));
    EXPECT_TRUE (isNear (pixel (245, 145), { 255, 0, 0 }, 10));
    EXPECT_TRUE (isBlack (pixel (20, 20)));
    EXPECT_TRUE (isBlack (pixel (260, 160)));
    EXPECT_TRUE (hasPixel (pixel, 80, 90, 220, 110, [] (Rgb c) { return c.r > 230 && c.g > 230 && c.b > 230; }, "text"));
}

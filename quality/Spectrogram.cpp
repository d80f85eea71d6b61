#include "quality/Spectrogram.h"

#include "dsp/RealFft.h"
#include "dsp/SpectrumMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vk
{
namespace
{
// The frequency at a (fractional) row position; row 0's centre is at highHz.
double frequencyAt (double row, int height)
{
    const double span = std::log (Spectrogram::highHz / Spectrogram::lowHz);
    return Spectrogram::lowHz * std::exp (span * (1.0 - row / (height - 1)));
}

// A perceptually ordered ramp (dark to bright), as a few anchors linearly interpolated.
std::array<uint8_t, 3> colourOf (double v)
{
    static const double anchors[][3] = { { 0, 0, 4 },       { 40, 11, 84 },   { 101, 21, 110 }, { 159, 42, 99 },
                                         { 212, 72, 66 },   { 245, 125, 21 }, { 250, 193, 39 }, { 252, 255, 164 } };
    constexpr int last = (int) std::size (anchors) - 1;
    const double x = std::clamp (v, 0.0, 1.0) * last;
    const int i = std::min ((int) x, last - 1);
    const double t = x - i;
    std::array<uint8_t, 3> c {};
    for (int k = 0; k < 3; ++k)
        c[(size_t) k] = (uint8_t) std::lround (anchors[i][k] + t * (anchors[i + 1][k] - anchors[i][k]));
    return c;
}
} // namespace

double Spectrogram::rowOf (double hz)
{
    return (height - 1) * (1.0 - std::log (hz / lowHz) / std::log (highHz / lowHz));
}

Spectrogram::Spectrogram (const std::vector<float>& signal, double sampleRate)
{
    const int n = SpectrumMath::nearestPowerOfTwo ((int) (sampleRate / 23.0));
    const int hop = n / 8;
    bins = n / 2 + 1;
    binHz = sampleRate / n;
    const int length = (int) signal.size();
    frames = std::max (1, (length + n) / hop);

    std::vector<float> window ((size_t) n);
    for (int j = 0; j < n; ++j)
        window[(size_t) j] = (float) (0.5 * (1.0 - std::cos (2.0 * M_PI * j / (n - 1))));

    RealFft fft;
    fft.prepare (n);
    float* buffer = fft.getTimeData();
    magnitudes.resize ((size_t) frames * (size_t) bins);
    for (int f = 0; f < frames; ++f)
    {
        // Frames centred on f * hop, so the picture starts and ends with the signal.
        for (int j = 0; j < n; ++j)
        {
            const int t = f * hop - n / 2 + j;
            buffer[j] = t >= 0 && t < length ? signal[(size_t) t] * window[(size_t) j] : 0.0f;
        }
        fft.forward();
        for (int b = 0; b < bins; ++b)
        {
            const float m = std::abs (fft.getSpectrumData()[b]);
            magnitudes[(size_t) f * (size_t) bins + (size_t) b] = m;
            peak = std::max (peak, m);
        }
    }
}

float Spectrogram::levelAt (int frame, double lowEdgeHz, double highEdgeHz) const
{
    const float* m = magnitudes.data() + (size_t) frame * (size_t) bins;
    // A row wider than a bin shows its loudest bin; a narrower one interpolates between two.
    const int first = (int) std::ceil (lowEdgeHz / binHz), last = (int) std::floor (highEdgeHz / binHz);
    if (last >= first)
    {
        float loudest = 0.0f;
        for (int b = std::max (first, 0); b <= std::min (last, bins - 1); ++b)
            loudest = std::max (loudest, m[b]);
        return loudest;
    }
    const double at = 0.5 * (lowEdgeHz + highEdgeHz) / binHz;
    const int below = std::clamp ((int) at, 0, bins - 2);
    const auto t = (float) (at - below);
    return m[below] + t * (m[below + 1] - m[below]);
}

PngFile::Image Spectrogram::picture (float referenceMagnitude) const
{
    return picture (referenceMagnitude, width, height);
}

PngFile::Image Spectrogram::picture (float referenceMagnitude, int pictureWidth, int pictureHeight) const
{
    PngFile::Image image;
    image.width = pictureWidth;
    image.height = pictureHeight;
    image.pixels.resize ((size_t) pictureWidth * pictureHeight);
    for (int i = 0; i < 256; ++i)
    {
        const auto c = colourOf (i / 255.0);
        image.palette.insert (image.palette.end(), c.begin(), c.end());
    }
    const double reference = std::max (referenceMagnitude, 1e-20f);
    for (int x = 0; x < pictureWidth; ++x)
    {
        const int frame = (int) std::lround ((double) x * (frames - 1) / (pictureWidth - 1));
        for (int y = 0; y < pictureHeight; ++y)
        {
            const float level = levelAt (frame, frequencyAt (y + 0.5, pictureHeight), frequencyAt (y - 0.5, pictureHeight));
            const double dBs = 20.0 * std::log10 (std::max ((double) level, 1e-30) / reference);
            const double v = std::clamp ((dBs + rangeDB) / rangeDB, 0.0, 1.0);
            image.pixels[(size_t) y * (size_t) pictureWidth + (size_t) x] = (uint8_t) std::lround (v * 255.0);
        }
    }
    return image;
}
} // namespace vk

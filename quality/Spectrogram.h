#pragma once

#include "quality/PngFile.h"

#include <vector>

namespace vk
{
// A spectrogram picture for a person to look at: time left to right, frequency bottom to top on
// a logarithmic axis from lowHz to highHz, the level in dB as a black-purple-orange-yellow
// colour ramp over rangeDB below a reference magnitude (give the same reference to pictures
// that are to be compared). Frames of the plug-in's size (2048 at 44.1 kHz), Hann, hop 1/8.
class Spectrogram
{
public:
    static constexpr int width = 800;
    static constexpr int height = 400;
    static constexpr double lowHz = 50.0;
    static constexpr double highHz = 10000.0;
    static constexpr double rangeDB = 90.0;

    Spectrogram (const std::vector<float>& signal, double sampleRate);

    // The largest magnitude in the signal's spectrogram, as a reference for pictures.
    float peakMagnitude() const { return peak; }

    PngFile::Image picture (float referenceMagnitude) const;

    // The same at another size, for pictures shown several to a row.
    PngFile::Image picture (float referenceMagnitude, int pictureWidth, int pictureHeight) const;

    // The picture's row whose centre is at hz (0 is the top row).
    static double rowOf (double hz);

private:
    float levelAt (int frame, double lowEdgeHz, double highEdgeHz) const;

    int bins = 0, frames = 0;
    double binHz = 0.0;
    std::vector<float> magnitudes; // frame-major
    float peak = 0.0f;
};
} // namespace vk

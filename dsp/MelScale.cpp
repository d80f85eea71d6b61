#include "dsp/MelScale.h"

#include <algorithm>
#include <cmath>

namespace vk
{
float MelScale::hzToMel (float freq)
{
    return (float) (2595.0 * std::log10 ((float) (1.0 + (double) freq / 700.0)));
}

float MelScale::melToHz (float mel)
{
    return (float) (700.0 * (std::pow (10.0f, (float) (mel / 2595.0)) - 1.0));
}

namespace
{
// Linear interpolation at a fractional index; 0 where there are not two neighbours
// (the very last index is read as is).
float interpolateAt (const std::vector<float>& input, double pos)
{
    const int n = (int) input.size();
    const auto last = (double) (n - 1);
    if (! (pos >= 0.0) || pos > last + 1e-4) // the tolerance absorbs float round trips at the top step
        return 0.0f;

    pos = std::min (pos, last);

    const auto i0 = (int) pos;
    if (i0 == n - 1)
        return input[(size_t) i0];

    const auto t = (float) (pos - i0);
    return (1.0f - t) * input[(size_t) i0] + t * input[(size_t) i0 + 1];
}

// Output bin j reads the input at sourceIndex (j, hzPerBin, melPerStep), a fractional input
// bin: the two directions differ only in that mapping.
template <typename SourceIndex>
void resample (std::vector<float>* output, const std::vector<float>& input, float sampleRate, SourceIndex sourceIndex)
{
    const int n = (int) input.size();
    output->assign ((size_t) n, 0.0f);

    const double nyquist = sampleRate * 0.5;
    if (! (nyquist >= 1e-15) || n < 2)
        return;

    const double hzPerBin = nyquist / (n - 1);
    const double melPerStep = MelScale::hzToMel ((float) nyquist) / (double) (n - 1);

    for (int j = 0; j < n; ++j)
        (*output)[(size_t) j] = interpolateAt (input, sourceIndex (j, hzPerBin, melPerStep));
}
} // namespace

void MelScale::hzToMel (std::vector<float>* output, const std::vector<float>& input, float sampleRate)
{
    resample (output, input, sampleRate, [] (int j, double hzPerBin, double melPerStep) {
        return melToHz ((float) (j * melPerStep)) / hzPerBin;
    });
}

void MelScale::melToHz (std::vector<float>* output, const std::vector<float>& input, float sampleRate)
{
    resample (output, input, sampleRate, [] (int j, double hzPerBin, double melPerStep) {
        return hzToMel ((float) (j * hzPerBin)) / melPerStep;
    });
}
} // namespace vk

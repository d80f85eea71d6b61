#include "quality/MedianFilter.h"

#include <algorithm>

namespace vk
{
MedianFilter::MedianFilter (int kernelToUse) : kernel (kernelToUse | 1) {}

void MedianFilter::apply (const float* in, int count, float* out)
{
    if (count <= 0)
        return;
    const int half = kernel / 2;
    padded.resize ((size_t) (count + 2 * half));
    const int period = 2 * count;
    for (int k = -half; k < count + half; ++k)
    {
        int j = ((k % period) + period) % period;
        if (j >= count)
            j = period - 1 - j;
        padded[(size_t) (k + half)] = in[j];
    }
    window.assign (padded.begin(), padded.begin() + kernel);
    std::sort (window.begin(), window.end());
    for (int i = 0;; ++i)
    {
        out[i] = window[(size_t) half];
        if (i + 1 == count)
            break;
        window.erase (std::lower_bound (window.begin(), window.end(), padded[(size_t) i]));
        const float incoming = padded[(size_t) (i + kernel)];
        window.insert (std::upper_bound (window.begin(), window.end(), incoming), incoming);
    }
}

std::vector<float> MedianFilter::alongTime (const std::vector<float>& magnitudes, int frames, int bins, int kernel)
{
    std::vector<float> result (magnitudes.size()), column ((size_t) frames), filtered ((size_t) frames);
    MedianFilter filter (kernel);
    for (int b = 0; b < bins; ++b)
    {
        for (int f = 0; f < frames; ++f)
            column[(size_t) f] = magnitudes[(size_t) f * (size_t) bins + (size_t) b];
        filter.apply (column.data(), frames, filtered.data());
        for (int f = 0; f < frames; ++f)
            result[(size_t) f * (size_t) bins + (size_t) b] = filtered[(size_t) f];
    }
    return result;
}

std::vector<float> MedianFilter::alongFrequency (const std::vector<float>& magnitudes, int frames, int bins,
                                                 int kernel)
{
    std::vector<float> result (magnitudes.size());
    MedianFilter filter (kernel);
    for (int f = 0; f < frames; ++f)
        filter.apply (magnitudes.data() + (size_t) f * (size_t) bins, bins, result.data() + (size_t) f * (size_t) bins);
    return result;
}
} // namespace vk

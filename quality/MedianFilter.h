#pragma once

#include <vector>

namespace vk
{
// A running median of odd length along one run of values, mirrored at both ends as scipy's
// median_filter does by default (... 1 0 | 0 1 ... n-1 | n-1 n-2 ...). A sorted copy of the
// kernel's values slides along: one value out, one in. Keeps its scratch space between calls.
class MedianFilter
{
public:
    explicit MedianFilter (int kernel);

    // out[i] = median of in[i - kernel/2 .. i + kernel/2]; in and out hold count values.
    void apply (const float* in, int count, float* out);

    // Along time (each bin's values over frames) or along frequency (each frame's bins) of a
    // frame-major spectrogram of frames x bins magnitudes.
    static std::vector<float> alongTime (const std::vector<float>& magnitudes, int frames, int bins, int kernel);
    static std::vector<float> alongFrequency (const std::vector<float>& magnitudes, int frames, int bins, int kernel);

private:
    int kernel;
    std::vector<float> padded, window;
};
} // namespace vk

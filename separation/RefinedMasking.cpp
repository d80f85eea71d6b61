#include "separation/RefinedMasking.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vk
{
namespace
{
// The margin at the default threshold (-100 dB) is 8 dB, and it grows by 0.1 dB per dB of
// threshold: -120 dB asks 6 dB, 0 dB asks 18 dB (steep masks make a few dB a large step).
constexpr float defaultThresholdDB = -100.0f;
constexpr float marginAtDefaultDB = 8.0f;
constexpr float marginPerThresholdDB = 0.1f;
constexpr float tiny = 1e-30f;
} // namespace

float RefinedMasking::marginForThreshold (float dB) noexcept
{
    const float marginDB = marginAtDefaultDB + marginPerThresholdDB * (std::clamp (dB, -120.0f, 0.0f) - defaultThresholdDB);
    return std::pow (10.0f, marginDB / 20.0f);
}

void RefinedMasking::prepare (int numBins)
{
    const auto n = (size_t) std::max (numBins, 1);
    floorEstimator.prepare();
    magnRing.assign ((size_t) medianFrames, std::vector<float> (n, 0.0f));
    spectrumRing.assign ((size_t) lookAheadFrames + 1, std::vector<std::complex<float>> (n));
    for (auto* v : { &timeMedian, &floor, &harmonicAmps, &noiseAmps })
        v->assign (n, 0.0f);
    reset();
}

void RefinedMasking::reset() noexcept
{
    for (auto& frame : magnRing)
        std::fill (frame.begin(), frame.end(), 0.0f);
    for (auto& frame : spectrumRing)
        std::fill (frame.begin(), frame.end(), std::complex<float> {});
    newest = 0;
    spectrumNewest = 0;
}

const std::vector<float>& RefinedMasking::magnsAgo (int frames) const noexcept
{
    return magnRing[(size_t) ((newest - frames + medianFrames) % medianFrames)];
}

// The median of nine by a fixed network of 19 compare-exchanges (Paeth's): branch-free, so
// the loop over the bins vectorises.
void RefinedMasking::computeTimeMedian (int n) noexcept
{
    static_assert (medianFrames == 9, "the network takes nine frames");
    const float* r[medianFrames];
    for (int j = 0; j < medianFrames; ++j)
        r[j] = magnRing[(size_t) j].data();
    float* out = timeMedian.data();
    for (int i = 0; i < n; ++i)
    {
        float p0 = r[0][i], p1 = r[1][i], p2 = r[2][i], p3 = r[3][i], p4 = r[4][i];
        float p5 = r[5][i], p6 = r[6][i], p7 = r[7][i], p8 = r[8][i];
        auto sort = [] (float& a, float& b)
        {
            const float lo = std::min (a, b);
            b = std::max (a, b);
            a = lo;
        };
        sort (p1, p2); sort (p4, p5); sort (p7, p8);
        sort (p0, p1); sort (p3, p4); sort (p6, p7);
        sort (p1, p2); sort (p4, p5); sort (p7, p8);
        sort (p0, p3); sort (p5, p8); sort (p4, p7);
        sort (p3, p6); sort (p1, p4); sort (p2, p5);
        sort (p4, p7); sort (p4, p2); sort (p6, p4);
        sort (p4, p2);
        out[i] = p4;
    }
}

void RefinedMasking::process (std::vector<std::complex<float>>* spectrum, const std::vector<float>& magns,
                              std::vector<float>* mask) noexcept
{
    const int n = (int) std::min ({ spectrum->size(), magns.size(), timeMedian.size() });

    // The newest frame into both rings; the spectrum ring's oldest slot becomes the output.
    newest = (newest + 1) % medianFrames;
    auto& magnSlot = magnRing[(size_t) newest];
    std::copy_n (magns.begin(), n, magnSlot.begin());
    std::fill (magnSlot.begin() + n, magnSlot.end(), 0.0f);

    const int ringSize = (int) spectrumRing.size();
    spectrumNewest = (spectrumNewest + 1) % ringSize;
    std::copy_n (spectrum->begin(), n, spectrumRing[(size_t) spectrumNewest].begin());
    const auto& oldest = spectrumRing[(size_t) ((spectrumNewest + 1) % ringSize)];
    std::copy_n (oldest.begin(), n, spectrum->begin());

    computeTimeMedian (n);
    const auto& centre = magnsAgo (lookAheadFrames);
    // The noise level from the time medians too: steadier than one frame's magnitudes, and
    // measured the way the harmonic level is.
    floorEstimator.estimate (timeMedian.data(), n, floor.data());

    mask->resize ((size_t) n);
    const float margin = marginForThreshold (thresholdDB);
    float* m = mask->data();
    for (int i = 0; i < n; ++i)
    {
        // H^8 / (H^8 + (margin N)^8) as 1 / (1 + r^8): steep enough to leave little of the other
        // part in either, soft enough not to flicker where the two are close.
        const float h = timeMedian[(size_t) i];
        const float r = margin * floor[(size_t) i] / std::max (h, tiny);
        const float r4 = std::min (r * r * r * r, 1e18f);
        // The two lowest bins (DC and about 22 Hz at the frame size of any rate) hold rumble and
        // the window's leakage of DC, never a partial this frame could resolve.
        const float g = h > tiny && i >= 2 ? 1.0f / (1.0f + r4 * r4) : 0.0f;
        m[i] = g;
        const float c2 = centre[(size_t) i] * centre[(size_t) i];
        harmonicAmps[(size_t) i] = std::sqrt (g * c2);
        noiseAmps[(size_t) i] = std::sqrt ((1.0f - g) * c2);
    }
}
} // namespace vk

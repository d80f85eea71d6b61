#include "separation/WienerSoftMasking.h"

#include "dsp/BufferMath.h"
#include "dsp/Window.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
constexpr float zeroThreshold = 1e-15f;
}

void WienerSoftMasking::HistoryLine::resize (int n)
{
    size = std::max (0, n);
    frame.resize ((size_t) size);
    harmonicPower.resize ((size_t) size);
    ketraPower.resize ((size_t) size);
}

//==============================================================================
WienerSoftMasking::WienerSoftMasking (int newHistorySize)
    : historySize (std::max (1, newHistorySize))
{
}

// Every line and working vector at the size of this frame size's spectra, so that neither the
// first frame nor the first frame after an emptying allocates.
void WienerSoftMasking::allocateHistory()
{
    const int numBins = std::max (0, bufferSize / 2 + 1);
    lines.allocate (historySize);
    for (auto& l : lines.allSlots())
        l.resize (numBins);
    sigmaHarmonic.reserve ((size_t) numBins);
    sigmaKetra.reserve ((size_t) numBins);
    window.resize ((size_t) historySize);
    Window::makeWindowHann (&window);
    clearHistory();
}

void WienerSoftMasking::processCentered (std::vector<std::complex<float>>* frame, const std::vector<float>& mask,
                                         std::vector<std::complex<float>>* first,
                                         std::vector<std::complex<float>>* second) noexcept
{
    bool refilled = false;
    auto& line = recordFrame (*frame, &refilled);
    computePowers (&line, mask);

    // After an emptying every line is this frame: give them its powers too.
    if (refilled)
        for (auto& other : lines.allSlots())
            if (&other != &line)
            {
                other.harmonicPower = line.harmonicPower;
                other.ketraPower = line.ketraPower;
            }

    const auto& centred = lines[lines.size() / 2];
    averagePowers();

    const size_t n = (size_t) centred.size;
    first->resize (n);
    if (second != nullptr)
        second->resize (n);

    const auto* x = centred.frame.data();
    auto* out1 = first->data();
    for (size_t i = 0; i < n; ++i)
    {
        // The powers are real and non-negative: the Wiener gain is one real division,
        // limited to 1 (g / g keeps an infinite quotient NaN, as the complex form did).
        const float a = sigmaHarmonic[i];
        const float s = a + sigmaKetra[i];
        float g = 0.0f;
        if (std::abs (s) > zeroThreshold)
        {
            g = a / s;
            if (g > 1.0f)
                g = g / g;
        }
        out1[i] = x[i] * g;
    }

    if (second != nullptr)
    {
        auto* out2 = second->data();
        for (size_t i = 0; i < n; ++i)
            out2[i] = x[i] - out1[i];
    }

    *frame = centred.frame;
}

WienerSoftMasking::HistoryLine& WienerSoftMasking::recordFrame (const std::vector<std::complex<float>>& frame,
                                                                bool* refilled)
{
    const int numBins = (int) frame.size();

    // A new frame length starts a new stream: lines of different lengths cannot be averaged.
    if (! lines.empty() && lines[0].size != numBins)
        clearHistory();

    if (lines.empty())
    {
        // First frame after an emptying: the whole history starts as this frame. The lines
        // were sized when prepared; only a frame of another length allocates.
        for (auto& l : lines.allSlots())
        {
            l.resize (numBins);
            l.frame = frame;
        }
        while (! lines.full())
            lines.push();
        *refilled = true;
        return lines[0];
    }

    // Overwrites the oldest line in place: same lengths, so no allocation.
    auto& line = lines.push();
    line.frame = frame;
    return line;
}

void WienerSoftMasking::computePowers (HistoryLine* line, const std::vector<float>& mask) const
{
    // |X m|^2 and |X - X m|^2, with X m and X - X m rounded as the separate passes did. A
    // mask shorter than the frame leaves its missing bins wholly to the ketra part.
    const size_t n = (size_t) line->size;
    const size_t masked = std::min (n, mask.size());
    const auto* x = line->frame.data();
    auto* harmonic = line->harmonicPower.data();
    auto* ketra = line->ketraPower.data();
    for (size_t i = 0; i < n; ++i)
    {
        const float m = i < masked ? mask[i] : 0.0f;
        const float hr = x[i].real() * m, hi = x[i].imag() * m;
        const float nr = x[i].real() - hr, ni = x[i].imag() - hi;
        harmonic[i] = hr * hr + hi * hi;
        ketra[i] = nr * nr + ni * ni;
    }
}

void WienerSoftMasking::averagePowers()
{
    const int numLines = lines.size();
    const auto numBins = (size_t) (numLines > 0 ? lines[0].size : 0);
    sigmaHarmonic.assign (numBins, 0.0f);
    sigmaKetra.assign (numBins, 0.0f);

    if ((int) window.size() != numLines)
    {
        window.resize ((size_t) numLines);
        Window::makeWindowHann (&window);
    }

    const float total = BufferMath::computeSum (window);

    auto* sh = sigmaHarmonic.data();
    auto* sn = sigmaKetra.data();
    for (int j = 0; j < numLines; ++j)
    {
        // The Hann window's end points weigh nothing.
        const float w = window[(size_t) j];
        if (w == 0.0f)
            continue;

        const auto& line = lines[j];
        const float* ph = line.harmonicPower.data();
        const float* pn = line.ketraPower.data();
        for (size_t k = 0; k < numBins; ++k)
        {
            sh[k] += w * ph[k];
            sn[k] += w * pn[k];
        }
    }

    if (total > zeroThreshold)
    {
        const float r = 1.0f / total;
        for (size_t k = 0; k < numBins; ++k)
        {
            sh[k] *= r;
            sn[k] *= r;
        }
    }
}

void WienerSoftMasking::computeSigma2 (std::vector<std::complex<float>>* harmonic,
                                       std::vector<std::complex<float>>* ketra)
{
    averagePowers();
    harmonic->assign (sigmaHarmonic.begin(), sigmaHarmonic.end());
    ketra->assign (sigmaKetra.begin(), sigmaKetra.end());
}

int WienerSoftMasking::getLatency() const
{
    if (overlapping <= 0)
        return 0;
    return (bufferSize / overlapping) * (historySize - historySize / 2 - 1);
}

void WienerSoftMasking::clearHistory() noexcept
{
    lines.clear();
}

void WienerSoftMasking::reset() noexcept
{
    clearHistory();
}

void WienerSoftMasking::prepare (const ProcessSpec& spec)
{
    bufferSize = spec.frameSize;
    overlapping = spec.overlap;
    allocateHistory();
}

void WienerSoftMasking::setHistorySize (int size)
{
    // A one-line history is a plain pass-through with the current frame's own powers;
    // anything smaller would have no line to return.
    historySize = std::max (1, size);
    allocateHistory();
}
} // namespace vk

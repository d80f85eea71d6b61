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

bool isRealPower (std::complex<float> z)
{
    // +0 exactly: a negative zero would change the sign of the quotient's zero part.
    return z.imag() == 0.0f && ! std::signbit (z.imag()) && z.real() >= 0.0f && std::isfinite (z.real());
}
}

void WienerSoftMasking::HistoryLine::resize (int n)
{
    size = std::max (0, n);
    frame.resize ((size_t) size);
    harmoPower.resize ((size_t) size);
    noisePower.resize ((size_t) size);
}

//==============================================================================
WienerSoftMasking::WienerSoftMasking (int newBufferSize, int newOverlapping, int newHistorySize)
    : bufferSize (newBufferSize),
      overlapping (newOverlapping),
      historySize (std::max (1, newHistorySize))
{
    allocateHistory();
}

void WienerSoftMasking::allocateHistory()
{
    const int numBins = std::max (0, bufferSize / 2 + 1);
    HistoryLine line;
    line.resize (numBins);
    history.set_fixed_size (true);
    history.assign (historySize, line);
    primed = false;

    currentLine.resize (numBins);
    window.resize ((size_t) historySize);
    Window::makeWindowHann (&window);
    for (auto* v : { &sigma2Harmo, &sigma2Noise, &sumHarmo, &sumNoise, &softMask })
        v->reserve ((size_t) numBins);
    paddedMask.reserve ((size_t) numBins);
}

void WienerSoftMasking::processCentered (std::vector<std::complex<float>>* frame, const std::vector<float>& mask,
                                         std::vector<std::complex<float>>* first,
                                         std::vector<std::complex<float>>* second) noexcept
{
    const int numBins = (int) frame->size();

    // A new frame length starts a new stream: lines of different lengths cannot be averaged.
    if (primed && history[0].getSize() != numBins)
        clearHistory();

    currentLine.resize (numBins);
    currentLine.frame = *frame;

    if (processingEnabled)
    {
        currentLine.harmoPower = *frame;
        BufferMath::multBuffers (&currentLine.harmoPower, maskForFrame (mask, numBins));
        currentLine.noisePower = *frame;
        BufferMath::subtractBuffers (&currentLine.noisePower, currentLine.harmoPower);
        BufferMath::computeSquareConjugate (&currentLine.harmoPower);
        BufferMath::computeSquareConjugate (&currentLine.noisePower);
    }
    else
    {
        BufferMath::fillZero (&currentLine.harmoPower);
        BufferMath::fillZero (&currentLine.noisePower);
    }

    recordCurrentLine();

    const auto& centred = history[history.size() / 2];

    if (processingEnabled)
    {
        computeSigma2 (&sigma2Harmo, &sigma2Noise);

        softMask.resize ((size_t) history[0].getSize());
        for (size_t i = 0; i < softMask.size(); ++i)
        {
            const auto a = sigma2Harmo[i];
            const auto s = a + sigma2Noise[i];

            auto gain = std::complex<float> (0.0f, 0.0f);
            if (std::abs (s.real()) > zeroThreshold || std::abs (s.imag()) > zeroThreshold)
            {
                if (isRealPower (a) && isRealPower (s) && s.real() > 0.0f)
                {
                    // The powers are real. For a non-negative real over a positive real the
                    // complex division and the modulus give exactly this (imaginary part +0),
                    // without two library calls per bin.
                    const float g = a.real() / s.real();
                    gain = std::complex<float> (g > 1.0f ? g / g : g, 0.0f);
                }
                else
                {
                    gain = a / s;
                    const float modulus = std::abs (gain);
                    if (modulus > 1.0f)
                        gain /= modulus;
                }
            }

            softMask[i] = gain;
        }

        *first = centred.frame;
        BufferMath::multBuffers (first, softMask);

        if (second != nullptr)
        {
            *second = centred.frame;
            BufferMath::subtractBuffers (second, *first);
        }
    }

    *frame = centred.frame;
}

void WienerSoftMasking::recordCurrentLine()
{
    if (! primed)
    {
        // First frame after an emptying: the whole history starts as this frame. Copies into
        // the lines already there, so only a frame longer than any before allocates.
        history.assign (historySize, currentLine);
        primed = true;
        return;
    }

    // Overwrites the oldest line in place: same lengths, so no allocation.
    history.push_back (currentLine);
}

const std::vector<float>& WienerSoftMasking::maskForFrame (const std::vector<float>& mask, int numBins)
{
    if ((int) mask.size() >= numBins)
        return mask;

    paddedMask.assign (mask.begin(), mask.end());
    paddedMask.resize ((size_t) numBins, 0.0f);
    return paddedMask;
}

void WienerSoftMasking::computeSigma2 (std::vector<std::complex<float>>* harmo,
                                       std::vector<std::complex<float>>* noise)
{
    const int numLines = history.size();
    const auto numBins = (size_t) (numLines > 0 ? history[0].getSize() : 0);

    sumHarmo.resize (numBins);
    sumNoise.resize (numBins);
    BufferMath::fillZero (&sumHarmo);
    BufferMath::fillZero (&sumNoise);

    if ((int) window.size() != numLines)
    {
        window.resize ((size_t) numLines);
        Window::makeWindowHann (&window);
    }

    const float total = BufferMath::computeSum (window);

    for (int j = 0; j < numLines; ++j)
    {
        const float w = window[(size_t) j];
        const auto& line = history[j];
        const size_t n = std::min (numBins, (size_t) line.getSize());

        for (size_t k = 0; k < n; ++k)
        {
            sumHarmo[k] += w * line.harmoPower[k];
            sumNoise[k] += w * line.noisePower[k];
        }
    }

    if (total > zeroThreshold)
    {
        BufferMath::multValue (&sumHarmo, 1.0f / total);
        BufferMath::multValue (&sumNoise, 1.0f / total);
    }

    *harmo = sumHarmo;
    *noise = sumNoise;
}

int WienerSoftMasking::getLatency() const
{
    if (overlapping <= 0)
        return 0;
    return (bufferSize / overlapping) * (historySize - historySize / 2 - 1);
}

void WienerSoftMasking::clearHistory()
{
    primed = false;
}

void WienerSoftMasking::reset()
{
    clearHistory();
}

void WienerSoftMasking::prepare (int newBufferSize, int newOverlapping)
{
    bufferSize = newBufferSize;
    overlapping = newOverlapping;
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

#include "separation/WienerSoftMasking.h"

#include "dsp/Utils.h"
#include "dsp/Window.h"

#include <algorithm>
#include <cmath>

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
}

void WienerSoftMasking::processCentered (std::vector<std::complex<float>>* frame, const std::vector<float>& mask,
                                         std::vector<std::complex<float>>* first,
                                         std::vector<std::complex<float>>* second)
{
    const int numBins = (int) frame->size();

    // A new frame length starts a new stream: lines of different lengths cannot be averaged.
    if (! history.empty() && history[0].getSize() != numBins)
        clearHistory();

    currentLine.resize (numBins);
    currentLine.frame = *frame;

    if (processingEnabled)
    {
        currentLine.harmoPower = *frame;
        Utils::multBuffers (&currentLine.harmoPower, maskForFrame (mask, numBins));
        currentLine.noisePower = *frame;
        Utils::substractBuffers (&currentLine.noisePower, currentLine.harmoPower);
        Utils::computeSquareConjugate (&currentLine.harmoPower);
        Utils::computeSquareConjugate (&currentLine.noisePower);
    }
    else
    {
        Utils::fillZero (&currentLine.harmoPower);
        Utils::fillZero (&currentLine.noisePower);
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
        Utils::multBuffers (first, softMask);

        if (second != nullptr)
        {
            *second = centred.frame;
            Utils::substractBuffers (second, *first);
        }
    }

    *frame = centred.frame;
}

void WienerSoftMasking::recordCurrentLine()
{
    if (history.empty())
    {
        // First frame after an emptying: the whole history starts as this frame. Allocates.
        history.set_fixed_size (true);
        history.assign (historySize, currentLine);
        return;
    }

    history.set_fixed_size (true);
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
    Utils::fillZero (&sumHarmo);
    Utils::fillZero (&sumNoise);

    if ((int) window.size() != numLines)
    {
        window.resize ((size_t) numLines);
        Window::makeWindowHann (&window);
    }

    const float total = Utils::computeSum (window);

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
        Utils::multValue (&sumHarmo, 1.0f / total);
        Utils::multValue (&sumNoise, 1.0f / total);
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
    history.clear();
    history.set_fixed_size (true);
}

void WienerSoftMasking::reset()
{
    clearHistory();
}

void WienerSoftMasking::reset (int newBufferSize, int newOverlapping)
{
    bufferSize = newBufferSize;
    overlapping = newOverlapping;
    clearHistory();
}

void WienerSoftMasking::setHistorySize (int size)
{
    // A one-line history is a plain pass-through with the current frame's own powers;
    // anything smaller would have no line to return.
    historySize = std::max (1, size);
    clearHistory();
}

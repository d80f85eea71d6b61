#include "dsp/OverlapAdd.h"

#include "dsp/BufferMath.h"
#include "dsp/Window.h"

#include <algorithm>

namespace vk
{
namespace
{
// Largest power of two not above n, at least 2: the transforms only come in powers of two,
// and a one-sample frame would have no hop to advance by.
// The inverse transform's gain, times N. Forward scaling by 2 / hop and the peak-normalised
// Hann windows summed over four overlapping frames (0.375 at every position) give a chain gain
// of 8 x 0.375 = 3 before it, so 1/3 would restore the input. The engine has always used 0.33
// here: its plain output is the input times 0.99 (plus a 1e-4 ripple along the frame). Classic
// keeps that gain, so that projects sound as they did and its reference data stay valid;
// Refined's unity synthesis window divides the whole chain gain out instead.
constexpr double classicInverseScale = 0.66 * 0.5;

int validFftSize (int n)
{
    int size = 2;
    while (size <= n / 2)
        size *= 2;
    return size;
}
} // namespace

OverlapAdd::OverlapAdd (bool resynthesise) noexcept
    : doResynth (resynthesise)
{
}

OverlapAdd::~OverlapAdd() = default;

bool OverlapAdd::addProcessor (OverlapAddProcessor* processor) noexcept
{
    if (processor == nullptr || numProcessors == maxProcessors)
        return false;
    processors[(size_t) numProcessors++] = processor;
    return true;
}

void OverlapAdd::prepare (const ProcessSpec& spec)
{
    fftSize = validFftSize (spec.frameSize);
    overlap = std::clamp (spec.overlap, 1, fftSize);
    hopSize = fftSize / overlap;
    fft.prepare (fftSize);

    inBuf.setSize (2 * fftSize);
    outBuf.setSize (2 * fftSize);
    for (auto& stem : stems)
    {
        stem.ring.setSize (2 * fftSize);
        stem.spectrum.assign ((size_t) (fftSize / 2 + 1), {});
    }
    frameBuf.assign ((size_t) fftSize, 0.0f);
    overlapBuf.assign ((size_t) fftSize, 0.0f);
    spectrum.assign ((size_t) (fftSize / 2 + 1), {});
    zeroBuf.assign ((size_t) hopSize, 0.0f);

    // N - 1 primed zeros (or less than a hop left over without priming), a whole block, and up
    // to a hop that the block's frames may complete beyond it.
    reserveOutSamples (std::max (4 * fftSize, 2 * fftSize + hopSize + std::max (0, spec.maxBlock)));

    makeWindows();
    reset();
}

void OverlapAdd::makeWindows()
{
    analysisWindow.resize ((size_t) fftSize);
    synthesisWindow.resize ((size_t) fftSize);
    Window::makeWindowHann (&analysisWindow);
    Window::makeWindowHann (&synthesisWindow);

    // Normalise by the peak of the overlapped synthesis windows.
    std::vector<float> sum ((size_t) fftSize, 0.0f);
    for (int j = 0; j < overlap; ++j)
        for (int k = 0; k < fftSize; ++k)
            sum[(size_t) ((k + j * hopSize) % fftSize)] += synthesisWindow[(size_t) k];

    const float peak = BufferMath::computeMax (sum);
    if (peak > 1e-15f)
    {
        BufferMath::multValue (&analysisWindow, 1.0f / peak);
        BufferMath::multValue (&synthesisWindow, 1.0f / peak);
    }

    // The gain of the whole chain at each position of a hop: the spectrum's 2 / hop, the inverse
    // transform's gain, and the product of the two windows summed over the overlapping frames.
    // The unity window divides it out.
    unitySynthesisWindow.resize ((size_t) fftSize);
    const double chainGain = (double) (float) (2.0 / (double) hopSize) * (double) (float) ((double) fftSize * classicInverseScale);
    for (int n = 0; n < hopSize; ++n)
    {
        double g = 0.0;
        for (int k = n; k < fftSize; k += hopSize)
            g += (double) analysisWindow[(size_t) k] * (double) synthesisWindow[(size_t) k];
        g *= chainGain;
        for (int k = n; k < fftSize; k += hopSize)
            unitySynthesisWindow[(size_t) k] = g > 1e-15 ? (float) ((double) synthesisWindow[(size_t) k] / g) : 0.0f;
    }
}

void OverlapAdd::reset() noexcept
{
    clearRings();
    clearOutSamples();
    if (fftSize == 0)
        return; // not prepared: nothing to prime

    // The stream is taken to have been silent before the reset: N - hop zeros in the input ring
    // give the first samples all their overlapping frames, so the output is exact from the
    // first sample instead of rising from zero. They count towards the constant delay, and the
    // queue holds the rest of it.
    for (int written = 0; written < fftSize - hopSize; written += hopSize)
        inBuf.write (zeroBuf.data(), std::min (hopSize, fftSize - hopSize - written));

    std::fill (outSamples.begin(), outSamples.end(), 0.0f);
    for (auto& stem : stems)
        std::fill (stem.queue.begin(), stem.queue.end(), 0.0f);
    // An analysis-only engine never queues anything.
    outCount = doResynth ? getLatencySamples() - (fftSize - hopSize) : 0;
}

int OverlapAdd::getLatencySamples() const
{
    return std::max (0, fftSize - 1);
}

void OverlapAdd::feed (const std::vector<float>& samples) noexcept
{
    feed (samples.data(), (int) samples.size());
}

void OverlapAdd::feed (const float* samples, int numSamples) noexcept
{
    if (fftSize == 0)
        return; // not prepared

    // At most N - 1 samples wait in the 2N ring between frames, so slices of N never overwrite
    // unread input; long blocks give the same frames as short ones.
    while (numSamples > 0)
    {
        const int slice = std::min (numSamples, fftSize);
        inBuf.write (samples, slice);
        samples += slice;
        numSamples -= slice;

        while (inBuf.getNumAvailable() >= fftSize)
            processFrame();
    }
}

void OverlapAdd::processFrame() noexcept
{
    inBuf.read (frameBuf.data(), fftSize);
    inBuf.consume (hopSize);

    float* windowed = fft.getTimeData();
    for (int j = 0; j < fftSize; ++j)
        windowed[j] = frameBuf[(size_t) j] * analysisWindow[(size_t) j];
    fft.forward();

    const float gain = (float) (2.0 / (double) hopSize);
    const auto* bins = fft.getSpectrumData();
    for (size_t k = 0; k < spectrum.size() && k < (size_t) fft.getNumBins(); ++k)
        spectrum[k] = bins[k] * gain;

    for (auto& stem : stems)
        if (stem.enabled)
            BufferMath::fillZero (&stem.spectrum);

    processFFT (&spectrum);

    if (! doResynth)
        return;

    // The stems first: each leaves its finished hop in frameBuf for its queue.
    for (auto& stem : stems)
        if (stem.enabled)
        {
            inverseTransform (stem.spectrum);
            windowAndOverlapAdd (stem.ring);
            writeToQueue (stem.queue, frameBuf.data(), hopSize);
        }

    inverseTransform (spectrum);
    windowAndOverlapAdd (outBuf);
    pushOutSamples (frameBuf.data(), hopSize);
}

// The half spectrum back to a frame in frameBuf, at the analysis scale.
void OverlapAdd::inverseTransform (const std::vector<std::complex<float>>& frameSpectrum) noexcept
{
    // A processor that resized the spectrum gets the bins the transform has, zero-padded.
    const auto numBins = (size_t) fft.getNumBins();
    const auto given = std::min (frameSpectrum.size(), numBins);
    std::copy_n (frameSpectrum.begin(), given, fft.getSpectrumData());
    std::fill (fft.getSpectrumData() + given, fft.getSpectrumData() + numBins, std::complex<float>());
    fft.inverse();

    const auto gain = (float) ((double) fftSize * classicInverseScale);
    const float* samples = fft.getTimeData();
    for (int j = 0; j < fftSize; ++j)
        frameBuf[(size_t) j] = samples[j] * gain;
}

// Windows frameBuf and adds it into the ring; the ring's first hop is then complete (every
// frame that covers it has been added) and is left at the front of frameBuf, and cleared in
// the ring for the frame that will wrap onto it.
void OverlapAdd::windowAndOverlapAdd (CircularBuffer<float>& ring) noexcept
{
    BufferMath::multBuffers (&frameBuf, unityGain ? unitySynthesisWindow : synthesisWindow);

    ring.read (overlapBuf.data(), fftSize);
    BufferMath::addBuffers (&frameBuf, overlapBuf);
    ring.writeAtReadPos (frameBuf.data(), fftSize);
    ring.consume (hopSize);
    ring.write (zeroBuf.data(), hopSize);
}

void OverlapAdd::setStemEnabled (int stemIndex, bool enabled) noexcept
{
    if (stemIndex < 0 || stemIndex >= maxStems)
        return;
    auto& stem = stems[(size_t) stemIndex];
    if (enabled && ! stem.enabled)
    {
        stem.ring.clear();
        std::fill (stem.queue.begin(), stem.queue.end(), 0.0f);
    }
    stem.enabled = enabled;
}

std::vector<std::complex<float>>* OverlapAdd::getStemSpectrum (int stemIndex) noexcept
{
    if (stemIndex < 0 || stemIndex >= maxStems || ! stems[(size_t) stemIndex].enabled)
        return nullptr;
    return &stems[(size_t) stemIndex].spectrum;
}

int OverlapAdd::getStemOutSamples (int stemIndex, Span<float> out) const noexcept
{
    return readFromQueue (stems[(size_t) stemIndex].queue, out);
}

int OverlapAdd::getOutSamples (Span<float> out) const noexcept
{
    return readFromQueue (outSamples, out);
}

int OverlapAdd::readFromQueue (const std::vector<float>& queue, Span<float> out) const noexcept
{
    const int n = (int) out.size();
    const int fromQueue = std::min (outCount, n);
    const int padding = n - fromQueue;
    std::fill (out.begin(), out.begin() + padding, 0.0f);

    const int capacity = (int) queue.size();
    const int firstPart = std::min (fromQueue, capacity - outStart);
    std::copy (queue.begin() + outStart, queue.begin() + outStart + firstPart, out.begin() + padding);
    std::copy (queue.begin(), queue.begin() + (fromQueue - firstPart), out.begin() + padding + firstPart);

    return fromQueue;
}

void OverlapAdd::flushOutSamples (int k) noexcept
{
    if (k <= 0)
        return;

    if (k >= outCount)
    {
        clearOutSamples();
        return;
    }

    outStart = (outStart + k) % (int) outSamples.size();
    outCount -= k;
}

void OverlapAdd::clearOutSamples() noexcept
{
    outStart = 0;
    outCount = 0;
}

void OverlapAdd::processFFT (std::vector<std::complex<float>>* spectrumToProcess) noexcept
{
    for (int i = 0; i < numProcessors; ++i)
        processors[(size_t) i]->processFFT (spectrumToProcess);
}

void OverlapAdd::clearRings() noexcept
{
    inBuf.clear();
    outBuf.clear();
    for (auto& stem : stems)
        stem.ring.clear();
}

void OverlapAdd::pushOutSamples (const float* samples, int count) noexcept
{
    // Only a caller that feeds more than it declared, or never reads back, gets here.
    if (outCount + count > (int) outSamples.size())
        reserveOutSamples (std::max (2 * (int) outSamples.size(), outCount + count));

    writeToQueue (outSamples, samples, count);
    outCount += count;
}

// Appends behind the outCount queued samples; the caller counts them.
void OverlapAdd::writeToQueue (std::vector<float>& queue, const float* samples, int count) const noexcept
{
    const int capacity = (int) queue.size();
    if (capacity < outCount + count)
        return; // a stem whose queue had to grow with the main one is silent until re-enabled
    int writePos = (outStart + outCount) % capacity;

    for (int done = 0; done < count;)
    {
        const int chunk = std::min (count - done, capacity - writePos);
        std::copy (samples + done, samples + done + chunk, queue.begin() + writePos);
        done += chunk;
        writePos = 0;
    }
}

void OverlapAdd::reserveOutSamples (int capacity)
{
    if (capacity <= (int) outSamples.size())
        return;

    // Unwrap the queued samples to the front of the larger ring.
    std::vector<float> grown ((size_t) capacity, 0.0f);
    const int oldCapacity = (int) outSamples.size();
    for (int i = 0; i < outCount; ++i)
        grown[(size_t) i] = outSamples[(size_t) ((outStart + i) % oldCapacity)];

    outSamples.swap (grown);
    outStart = 0;
    // The stems keep their indices in step with the main queue; their old content is dropped.
    for (auto& stem : stems)
        stem.queue.assign ((size_t) capacity, 0.0f);
}
} // namespace vk

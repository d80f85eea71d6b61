#pragma once

// Shared helpers of the partial tracker tests: the tracker's three parts run on a frame
// given directly on the analysis axis, a frame synthesiser that scales spectra as the frame
// engine does, and a reproducible noise source.

#include "dsp/RealFft.h"
#include "separation/tracker/PartialTracker.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace vk;

namespace vktest
{

// The tracker's parts only read the frame size.
inline ProcessSpec specFor (int fftSize)
{
    return { 44100.0, fftSize, 4, fftSize };
}

// The tracker's frame path after setData, on a frame given directly on the analysis axis
// (in normalised dB): detection, association and envelopes composed as PartialTracker
// composes them.
class PreparedFramePath
{
public:
    explicit PreparedFramePath (int fftSize)
    {
        const ProcessSpec spec = specFor (fftSize);
        detection.prepare (spec);
        association.prepare (spec);
        envelopes.prepare (spec);
    }

    void setThreshold (float dB) { detection.setThreshold (dB); }

    // One whole frame: detection, association and envelopes.
    void run (const std::vector<float>& frame)
    {
        detect (frame);
        associate();
        extract();
    }

    void detect (const std::vector<float>& frame)
    {
        analysisFrame = frame;
        detection.detect (analysisFrame, &detected);
        partials = detected;
        association.push (&detected);
    }

    void associate() { association.associate (&partials); }

    // smooth false: the envelopes of the frame alone, without the ketra time smoothing.
    void extract (bool smooth = true)
    {
        std::vector<Partial> alive;
        association.getAlivePartials (&alive);
        if (smooth)
            envelopes.extract (analysisFrame, alive);
        else
            envelopes.split (analysisFrame, alive);
    }

    PartialDetection detection;
    PartialAssociation association;
    PartialEnvelopes envelopes;
    std::vector<float> analysisFrame;
    std::vector<Partial> partials; // the detections, then the tracks output
    std::vector<Partial> detected;
};

// A detection prepared for an FFT size.
inline PartialDetection preparedDetection (int fftSize)
{
    PartialDetection detection;
    detection.prepare (specFor (fftSize));
    return detection;
}

// An association prepared for an FFT size.
inline PartialAssociation preparedAssociation (int fftSize)
{
    PartialAssociation association;
    association.prepare (specFor (fftSize));
    return association;
}

// The identity the next new track will get (taking one from the shared counter).
inline int64_t nextPartialId()
{
    Partial p;
    p.genNewId();
    return p.id + 1;
}

// Index of the partial with the given identity, or -1.
inline int findPartialById (const std::vector<Partial>& partials, int64_t id)
{
    for (size_t i = 0; i < partials.size(); ++i)
        if (partials[i].id == id)
            return (int) i;
    return -1;
}

// Uniform noise in [-1, 1) from mt19937, whose output (unlike the standard distributions)
// is the same on every platform.
class Noise
{
public:
    explicit Noise (uint32_t seed) : engine (seed) {}
    float next() { return (float) ((double) engine() / 4294967296.0 * 2.0 - 1.0); }

private:
    std::mt19937 engine;
};

// Half spectra of a sample stream, as the frame engine hands them to its processors: a
// symmetric Hann window normalised so that the overlapped windows peak at 1, the DFT's
// non-negative half, every bin times 2 / hop.
class FrameSynth
{
public:
    FrameSynth (int fftSize, int overlap)
        : size (fftSize), hop (fftSize / overlap), window ((size_t) fftSize)
    {
        fft.prepare (fftSize);
        for (int j = 0; j < size; ++j)
            window[(size_t) j] = (float) (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * j / (size - 1))));

        std::vector<float> sum ((size_t) size, 0.0f);
        for (int o = 0; o < overlap; ++o)
            for (int k = 0; k < size; ++k)
                sum[(size_t) ((k + o * hop) % size)] += window[(size_t) k];
        float peak = 0.0f;
        for (float s : sum)
            peak = std::max (peak, s);
        for (auto& w : window)
            w *= 1.0f / peak;
    }

    int getHop() const { return hop; }

    // Analyses the frame starting at frame[0] (size samples).
    void analyse (const float* frame, std::vector<float>* magns, std::vector<float>* phases)
    {
        float* buffer = fft.getTimeData();
        for (int j = 0; j < size; ++j)
            buffer[j] = frame[j] * window[(size_t) j];
        fft.forward();

        const float gain = (float) (2.0 / hop);
        const int numBins = size / 2 + 1;
        magns->resize ((size_t) numBins);
        phases->resize ((size_t) numBins);
        for (int k = 0; k < numBins; ++k)
        {
            const float re = fft.getSpectrumData()[k].real() * gain;
            const float im = fft.getSpectrumData()[k].imag() * gain;
            (*magns)[(size_t) k] = std::sqrt (re * re + im * im);
            (*phases)[(size_t) k] = std::atan2 (im, re);
        }
    }

private:
    int size;
    int hop;
    RealFft fft;
    std::vector<float> window;
};

// One sinusoid of a test signal: constant amplitude, optional vibrato, active from
// startSample (inclusive) to endSample (exclusive).
struct Tone
{
    double freqHz;
    double amp;
    double vibratoHz = 0.0;
    double vibratoDepth = 0.0; // relative deviation of the frequency
    int64_t startSample = 0;
    int64_t endSample = INT64_MAX;
};

// Renders tones (phase-continuous) plus uniform noise of the given peak amplitude.
inline std::vector<float> renderSignal (const std::vector<Tone>& tones, double noiseAmp, uint32_t seed,
                                        int numSamples, double sampleRate)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    for (const auto& t : tones)
    {
        double phase = 0.0;
        for (int n = 0; n < numSamples; ++n)
        {
            const double f = t.freqHz * (1.0 + t.vibratoDepth * std::sin (2.0 * juce::MathConstants<double>::pi * t.vibratoHz * n / sampleRate));
            if (n >= t.startSample && n < t.endSample)
                out[(size_t) n] += (float) (t.amp * std::sin (phase));
            phase += 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
        }
    }

    Noise noise (seed);
    for (auto& s : out)
        s += (float) (noiseAmp * noise.next());
    return out;
}

// Runs the tracker's frame path on one half spectrum, as the separation processor does.
inline void runFrame (PartialTracker& tracker, const std::vector<float>& magns,
                      std::vector<float>* ketraEnv, std::vector<float>* harmonicEnv)
{
    tracker.setData (magns);
    tracker.detectPartials();
    tracker.filterPartials();
    tracker.extractKetraEnvelope();
    tracker.getKetraEnvelope (ketraEnv);
    tracker.denormData (ketraEnv);
    tracker.getHarmonicEnvelope (harmonicEnv);
    tracker.denormData (harmonicEnv);
}

// Normalised position of a frequency on the tracker's analysis axis (0 … 1 = 0 Hz … Nyquist).
inline float melPosition (float hz, float sampleRate)
{
    return Scale::applyScale (Scale::Type::mel, hz / (sampleRate * 0.5f), 0.0f, sampleRate * 0.5f);
}
} // namespace vktest

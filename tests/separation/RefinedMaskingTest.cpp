// The Refined separation through the real frame engine: how well it separates steady and
// vibrato tones from noise at two levels, that its parts add up, that its latency is what it
// reports, and that every threshold still splits.

#include "dsp/OverlapAdd.h"
#include "separation/KetraProcessor.h"
#include "tests/common/SizedSpan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace vk;

namespace
{
constexpr int fftSize = 2048;
constexpr int overlap = 4;
constexpr float sampleRate = 44100.0f;
constexpr int numSamples = 3 * 44100;
constexpr double twoPi = 6.283185307179586;

struct Scene
{
    std::vector<float> harmonic, noise, mixture;
};

// Two voices of eight harmonics each (one steady at 196 Hz, one at 330 Hz with a 5.5 Hz, 1 %
// vibrato) over white noise, harmonic-to-noise ratio +5 dB; scaled by level.
Scene makeScene (float level, unsigned seed = 5)
{
    Scene s;
    s.harmonic.assign ((size_t) numSamples, 0.0f);
    s.noise.assign ((size_t) numSamples, 0.0f);
    double phase[2][8] = {};
    for (int t = 0; t < numSamples; ++t)
    {
        const double f0[2] = { 196.0, 330.0 * (1.0 + 0.01 * std::sin (twoPi * 5.5 * t / sampleRate)) };
        double v = 0.0;
        for (int voice = 0; voice < 2; ++voice)
            for (int k = 0; k < 8; ++k)
            {
                phase[voice][k] += twoPi * f0[voice] * (k + 1) / sampleRate;
                v += 0.3 / (k + 1) * std::sin (phase[voice][k]);
            }
        s.harmonic[(size_t) t] = (float) v;
    }
    std::mt19937 rng (seed);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    double eh = 0.0, en = 0.0;
    for (int t = 0; t < numSamples; ++t)
    {
        s.noise[(size_t) t] = gauss (rng);
        eh += (double) s.harmonic[(size_t) t] * s.harmonic[(size_t) t];
        en += (double) s.noise[(size_t) t] * s.noise[(size_t) t];
    }
    const float noiseGain = (float) std::sqrt (eh / en * std::pow (10.0, -5.0 / 10.0));
    s.mixture.resize ((size_t) numSamples);
    for (int t = 0; t < numSamples; ++t)
    {
        s.harmonic[(size_t) t] *= level;
        s.noise[(size_t) t] *= noiseGain * level;
        s.mixture[(size_t) t] = s.harmonic[(size_t) t] + s.noise[(size_t) t];
    }
    return s;
}

struct Settings
{
    SeparationMode mode = SeparationMode::refined;
    float threshold = -100.0f;
    bool soft = false;
    float mix = 0.0f; // -1 ketra only, +1 harmonic only
};

// The processor's output, delayed by the frame engine's and the processor's latency, then
// moved back so that it lines up with the input; the latency is returned.
std::vector<float> render (const std::vector<float>& input, const Settings& s, int* latencyOut = nullptr)
{
    OverlapAdd engine;
    engine.prepare ({ sampleRate, fftSize, overlap, 512 });
    KetraProcessor processor;
    processor.prepare ({ sampleRate, fftSize, overlap, fftSize });
    processor.setSeparationMode (s.mode);
    processor.setThreshold (s.threshold);
    processor.setUseSoftMasks (s.soft);
    processor.setMix (s.mix);
    engine.addProcessor (&processor);
    engine.reset();

    const int latency = engine.getLatencySamples() + processor.getLatency();
    if (latencyOut != nullptr)
        *latencyOut = latency;
    std::vector<float> padded (input);
    padded.resize (input.size() + (size_t) latency + 512, 0.0f);
    std::vector<float> out, block;
    for (size_t start = 0; start < padded.size(); start += 512)
    {
        const int len = (int) std::min<size_t> (512, padded.size() - start);
        engine.feed (padded.data() + start, len);
        engine.getOutSamples (vktest::sized (block, len));
        engine.flushOutSamples (len);
        out.insert (out.end(), block.begin(), block.end());
    }
    return std::vector<float> (out.begin() + latency, out.begin() + latency + (std::ptrdiff_t) input.size());
}

// Scale-invariant signal-to-distortion ratio in dB, skipping the first and last frame.
double siSdr (const std::vector<float>& estimate, const std::vector<float>& truth)
{
    double dot = 0.0, tt = 0.0;
    const size_t from = fftSize, to = truth.size() - fftSize;
    for (size_t i = from; i < to; ++i)
    {
        dot += (double) estimate[i] * truth[i];
        tt += (double) truth[i] * truth[i];
    }
    const double a = dot / tt;
    double target = 0.0, error = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double t = a * truth[i];
        target += t * t;
        error += (estimate[i] - t) * (estimate[i] - t);
    }
    return 10.0 * std::log10 (target / std::max (error, 1e-30));
}

double energy (const std::vector<float>& x)
{
    double e = 0.0;
    for (size_t i = fftSize; i < x.size() - fftSize; ++i)
        e += (double) x[i] * x[i];
    return e;
}

struct Scores
{
    double harmonic, ketra;
};

Scores separate (const Scene& scene, Settings s)
{
    s.mix = 1.0f;
    const auto harmonic = render (scene.mixture, s);
    s.mix = -1.0f;
    const auto ketra = render (scene.mixture, s);
    return { siSdr (harmonic, scene.harmonic), siSdr (ketra, scene.noise) };
}
} // namespace

// Refined separates both parts well at any level, where Classic at its default falls short.
TEST (RefinedMasking, SeparatesTonesFromNoiseAtAnyLevel)
{
    Scores refined[2];
    int i = 0;
    for (float level : { 1.0f, 0.1f })
    {
        SCOPED_TRACE (level);
        const auto scene = makeScene (level);
        refined[i] = separate (scene, {});
        EXPECT_GT (refined[i].harmonic, 12.0);
        EXPECT_GT (refined[i].ketra, 8.0);
        ++i;
    }
    EXPECT_NEAR (refined[0].harmonic, refined[1].harmonic, 0.2);
    EXPECT_NEAR (refined[0].ketra, refined[1].ketra, 0.2);

    Settings classicSettings;
    classicSettings.mode = SeparationMode::classic;
    const auto classic = separate (makeScene (1.0f), classicSettings);
    EXPECT_TRUE (classic.harmonic < 12.0 || classic.ketra < 8.0)
        << "the fixture no longer tells the modes apart: classic " << classic.harmonic << " / " << classic.ketra;
    std::printf ("refined %.2f / %.2f, at -20 dB %.2f / %.2f; classic %.2f / %.2f\n", refined[0].harmonic,
                 refined[0].ketra, refined[1].harmonic, refined[1].ketra, classic.harmonic, classic.ketra);
}

// At mix 0 the two parts add up to the input (the null test), with hard and soft masks.
TEST (RefinedMasking, PartsAddUpToTheInput)
{
    const auto scene = makeScene (0.5f);
    for (bool soft : { false, true })
    {
        Settings s;
        s.soft = soft;
        const auto out = render (scene.mixture, s);
        // Against the input times the frame engine's own gain (about 0.990), fitted.
        double dot = 0.0, ref = 0.0;
        for (size_t t = fftSize; t < out.size() - fftSize; ++t)
        {
            dot += (double) out[t] * scene.mixture[t];
            ref += (double) scene.mixture[t] * scene.mixture[t];
        }
        const double g = dot / ref;
        double err = 0.0;
        for (size_t t = fftSize; t < out.size() - fftSize; ++t)
            err += (out[t] - g * scene.mixture[t]) * (out[t] - g * scene.mixture[t]);
        ref *= g * g;
        EXPECT_LT (10.0 * std::log10 (err / ref), -90.0) << (soft ? "soft" : "hard");
        EXPECT_NEAR (g, 0.990, 2e-3);
    }
}

// The parts of each frame, as stems, add up to the frame the processor put out.
TEST (RefinedMasking, StemSpectraAddUpToTheFrame)
{
    std::mt19937 rng (9);
    std::normal_distribution<float> gauss (0.0f, 1e-3f);
    KetraProcessor processor;
    processor.prepare ({ sampleRate, fftSize, overlap, fftSize });
    processor.setSeparationMode (SeparationMode::refined);
    processor.setMix (0.0f);
    std::vector<std::complex<float>> harmonic (fftSize / 2 + 1), ketra (fftSize / 2 + 1);
    processor.setStemSpectra (&harmonic, &ketra);
    for (bool soft : { false, true })
    {
        processor.setUseSoftMasks (soft);
        for (int frame = 0; frame < 20; ++frame)
        {
            std::vector<std::complex<float>> spectrum (fftSize / 2 + 1);
            for (auto& z : spectrum)
                z = { gauss (rng), gauss (rng) };
            spectrum[(size_t) (50 + frame % 3)] += 0.3f;
            processor.processFFT (&spectrum);
            for (size_t i = 0; i < spectrum.size(); ++i)
                ASSERT_LE (std::abs (harmonic[i] + ketra[i] - spectrum[i]), 1e-6f * (1.0f + std::abs (spectrum[i])))
                    << "frame " << frame << " bin " << i << (soft ? " soft" : " hard");
        }
    }
}

// A click comes out exactly at the reported latency, with hard and soft masks.
TEST (RefinedMasking, ClickComesOutAtTheReportedLatency)
{
    for (bool soft : { false, true })
    {
        std::vector<float> click ((size_t) 8 * fftSize, 0.0f);
        click[(size_t) 3 * fftSize] = 1.0f;
        Settings s;
        s.soft = soft;
        int latency = 0;
        const auto out = render (click, s, &latency);
        size_t peak = 0;
        for (size_t t = 0; t < out.size(); ++t)
            if (std::abs (out[t]) > std::abs (out[peak]))
                peak = t;
        EXPECT_EQ (peak, (size_t) 3 * fftSize) << (soft ? "soft" : "hard") << ", latency " << latency;
        EXPECT_NEAR (out[peak], 0.990f, 0.01f);
        KetraProcessor processor;
        processor.prepare ({ sampleRate, fftSize, overlap, fftSize });
        processor.setSeparationMode (SeparationMode::refined);
        processor.setUseSoftMasks (soft);
        EXPECT_GT (processor.getLatency(), 0);
    }
}

// From -120 to 0 dB every threshold splits the scene: neither part is silent or the whole
// mixture, and more threshold leaves less in the harmonic part.
TEST (RefinedMasking, EveryThresholdSplits)
{
    const auto scene = makeScene (0.5f);
    const double total = energy (scene.mixture);
    double previous = 2.0;
    for (float threshold : { -120.0f, -100.0f, -60.0f, 0.0f })
    {
        SCOPED_TRACE (threshold);
        Settings s;
        s.threshold = threshold;
        s.mix = 1.0f;
        const double harmonicShare = energy (render (scene.mixture, s)) / total;
        s.mix = -1.0f;
        const double ketraShare = energy (render (scene.mixture, s)) / total;
        // Silent would be far below -20 dB; the whole mixture would leave the other part so.
        EXPECT_GT (harmonicShare, 0.01);
        EXPECT_GT (ketraShare, 0.01);
        EXPECT_LT (harmonicShare, 0.99);
        EXPECT_LT (ketraShare, 0.99);
        EXPECT_LT (harmonicShare, previous);
        previous = harmonicShare;
    }
}

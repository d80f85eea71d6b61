#include "quality/MixtureGenerator.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double rms (const std::vector<float>& x)
{
    return x.empty() ? 0.0 : std::sqrt (MixtureGenerator::energy (x) / (double) x.size());
}

void scaleTo (std::vector<float>& x, double targetRms)
{
    const double current = rms (x);
    if (current <= 1e-15)
        return;
    const auto g = (float) (targetRms / current);
    for (auto& v : x)
        v *= g;
}

void addInto (std::vector<float>& sum, const std::vector<float>& x)
{
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] += x[i];
}

// A fade in and out over the whole signal, so the scene edges are not clicks of their own.
void fadeEdges (std::vector<float>& x, int rampSamples)
{
    const int n = (int) x.size();
    const int r = std::min (rampSamples, n / 2);
    for (int i = 0; i < r; ++i)
    {
        const auto g = (float) i / (float) r;
        x[(size_t) i] *= g;
        x[(size_t) (n - 1 - i)] *= g;
    }
}

// Sum of harmonics of a time-varying fundamental; harmonics above 0.45 fs are left out.
void addHarmonicTone (std::vector<float>& out, double sampleRate, int numHarmonics, double rolloff,
                      double (*freqAt) (double t, double length), double length)
{
    std::vector<double> phases ((size_t) numHarmonics, 0.0);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const double f0 = freqAt (t, length);
        double s = 0.0;
        for (int k = 1; k <= numHarmonics; ++k)
        {
            auto& ph = phases[(size_t) k - 1];
            if (k * f0 < 0.45 * sampleRate)
                s += std::pow (rolloff, k - 1) / k * std::sin (ph);
            ph = std::fmod (ph + twoPi * k * f0 / sampleRate, twoPi);
        }
        out[i] += (float) s;
    }
}
} // namespace

MixtureGenerator::MixtureGenerator (uint32_t seedToUse, double rate) : seed (seedToUse), sampleRate (rate) {}

std::vector<MixtureGenerator::Scene> MixtureGenerator::allScenes()
{
    return { Scene::vibrato, Scene::glide, Scene::onsets, Scene::highPartial, Scene::combined };
}

std::string MixtureGenerator::sceneName (Scene scene)
{
    switch (scene)
    {
        case Scene::vibrato: return "vibrato + white bursts";
        case Scene::glide: return "glide + pink bursts";
        case Scene::onsets: return "sharp onsets + clicks";
        case Scene::highPartial: return "high partial + band-pass bursts";
        case Scene::combined: return "all combined";
    }
    return {};
}

double MixtureGenerator::energy (const std::vector<float>& x)
{
    double e = 0.0;
    for (float v : x)
        e += (double) v * v;
    return e;
}

MixtureGenerator::Mixture MixtureGenerator::generate (Scene scene, float hnrDB, double seconds) const
{
    const auto n = (size_t) std::max (1.0, std::round (seconds * sampleRate));
    // One stream per scene, so a scene is the same whatever else was generated before it.
    Random random (((uint64_t) seed << 8) | (uint64_t) scene);

    Mixture m;
    m.name = sceneName (scene);
    m.sampleRate = sampleRate;
    m.hnrDB = hnrDB;
    m.harmonic.assign (n, 0.0f);
    m.noise.assign (n, 0.0f);

    using HarmonicMaker = void (MixtureGenerator::*) (std::vector<float>&) const;
    using NoiseMaker = void (MixtureGenerator::*) (std::vector<float>&, Random&) const;
    const HarmonicMaker harmonicMakers[] = { &MixtureGenerator::vibratoTone, &MixtureGenerator::glideTone,
                                             &MixtureGenerator::plucks, &MixtureGenerator::lonePartial };
    const NoiseMaker noiseMakers[] = { &MixtureGenerator::whiteBursts, &MixtureGenerator::pinkBursts,
                                       &MixtureGenerator::clicks, &MixtureGenerator::bandPassBursts };

    if (scene == Scene::combined)
    {
        // Every element at the same RMS, so none of them is lost in the sum.
        std::vector<float> element (n);
        for (auto make : harmonicMakers)
        {
            std::fill (element.begin(), element.end(), 0.0f);
            (this->*make) (element);
            scaleTo (element, 1.0);
            addInto (m.harmonic, element);
        }
        for (auto make : noiseMakers)
        {
            std::fill (element.begin(), element.end(), 0.0f);
            (this->*make) (element, random);
            scaleTo (element, 1.0);
            addInto (m.noise, element);
        }
    }
    else
    {
        const auto index = (size_t) scene;
        (this->*harmonicMakers[index]) (m.harmonic);
        (this->*noiseMakers[index]) (m.noise, random);
    }

    const double harmonicRms = std::pow (10.0, harmonicRmsDB / 20.0);
    scaleTo (m.harmonic, harmonicRms);
    scaleTo (m.noise, harmonicRms * std::pow (10.0, -hnrDB / 20.0));

    m.mixture = m.harmonic;
    addInto (m.mixture, m.noise);
    return m;
}

MixtureGenerator::Mixture MixtureGenerator::steadySinesInWhiteNoise (double seconds) const
{
    const auto n = (size_t) std::max (1.0, std::round (seconds * sampleRate));
    Random random (((uint64_t) seed << 8) | 0xFFu);

    Mixture m;
    m.name = "five steady sines + white noise";
    m.sampleRate = sampleRate;
    m.harmonic.assign (n, 0.0f);
    m.noise.assign (n, 0.0f);

    const double amplitude = std::pow (10.0, -12.0 / 20.0);
    for (int k = 0; k < 5; ++k)
    {
        const double f = 200.0 * std::pow (25.0, k / 4.0); // 200, 447, 1000, 2236, 5000 Hz
        const double phase = 0.7 * k;
        for (size_t i = 0; i < n; ++i)
            m.harmonic[i] += (float) (amplitude * std::sin (twoPi * f * (double) i / sampleRate + phase));
    }
    const double sigma = std::pow (10.0, -30.0 / 20.0);
    for (auto& v : m.noise)
        v = (float) (sigma * random.gaussian());

    m.hnrDB = (float) (10.0 * std::log10 (energy (m.harmonic) / energy (m.noise)));
    m.mixture = m.harmonic;
    addInto (m.mixture, m.noise);
    return m;
}

// Harmonic material ------------------------------------------------------------------------

void MixtureGenerator::vibratoTone (std::vector<float>& out) const
{
    // 220 Hz, eight harmonics, 5.5 Hz vibrato of +-40 cents.
    addHarmonicTone (
        out, sampleRate, 8, 1.0,
        [] (double t, double) { return 220.0 * std::pow (2.0, 40.0 / 1200.0 * std::sin (twoPi * 5.5 * t)); },
        (double) out.size() / sampleRate);
    fadeEdges (out, (int) (0.03 * sampleRate));
}

void MixtureGenerator::glideTone (std::vector<float>& out) const
{
    // Holds 250 Hz for the first quarter, glides exponentially to 1 kHz over the middle half.
    addHarmonicTone (
        out, sampleRate, 6, 0.8,
        [] (double t, double length)
        {
            const double x = std::clamp ((t - 0.25 * length) / (0.5 * length), 0.0, 1.0);
            return 250.0 * std::pow (4.0, x);
        },
        (double) out.size() / sampleRate);
    fadeEdges (out, (int) (0.03 * sampleRate));
}

void MixtureGenerator::plucks (std::vector<float>& out) const
{
    // A note every 0.45 s, reaching full level in 0.5 ms; harmonic k decays k times faster.
    const double pitches[] = { 330.0, 440.0, 392.0, 523.25, 294.0, 349.2 };
    const double length = (double) out.size() / sampleRate;
    const int attack = std::max (1, (int) (0.0005 * sampleRate));
    int note = 0;
    for (double start = 0.1; start < length - 0.3; start += 0.45, ++note)
    {
        const double f0 = pitches[note % 6];
        const auto first = (size_t) (start * sampleRate);
        for (size_t i = first; i < out.size(); ++i)
        {
            const int j = (int) (i - first);
            const double t = j / sampleRate;
            const double ramp = std::min (1.0, (double) (j + 1) / attack);
            double s = 0.0;
            for (int k = 1; k <= 5; ++k)
                s += std::exp (-t * k / 0.35) / k * std::sin (twoPi * k * f0 * t);
            out[i] += (float) (ramp * s);
        }
    }
    fadeEdges (out, (int) (0.02 * sampleRate));
}

void MixtureGenerator::lonePartial (std::vector<float>& out) const
{
    // One partial at 7 kHz with nothing around it, swelling slowly.
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        out[i] = (float) ((0.6 + 0.4 * std::sin (twoPi * 0.5 * t)) * std::sin (twoPi * 7000.0 * t));
    }
    fadeEdges (out, (int) (0.03 * sampleRate));
}

// Noise material ---------------------------------------------------------------------------

void MixtureGenerator::gateIntoBursts (std::vector<float>& x, double firstStart, double burstSeconds,
                                       double periodSeconds) const
{
    const double ramp = 0.005;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / sampleRate - firstStart;
        double g = 0.0;
        if (t >= 0.0)
        {
            const double u = std::fmod (t, periodSeconds);
            if (u < burstSeconds)
                g = std::min ({ 1.0, u / ramp, (burstSeconds - u) / ramp });
        }
        x[i] *= (float) g;
    }
}

void MixtureGenerator::whiteBursts (std::vector<float>& out, Random& random) const
{
    for (auto& v : out)
        v = (float) random.gaussian();
    gateIntoBursts (out, 0.2, 0.5, 0.9);
}

void MixtureGenerator::pinkBursts (std::vector<float>& out, Random& random) const
{
    // Paul Kellet's economy pink filter, then two one-pole high-passes at 40 Hz: the plug-in
    // passes everything under its 20 Hz wet-band limit dry, into every stem.
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    const double a = std::exp (-twoPi * 40.0 / sampleRate);
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    for (auto& v : out)
    {
        const double w = random.gaussian();
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        const double pink = b0 + b1 + b2 + w * 0.1848;
        y1 = a * (y1 + pink - x1);
        x1 = pink;
        y2 = a * (y2 + y1 - x2);
        x2 = y1;
        v = (float) y2;
    }
    gateIntoBursts (out, 0.3, 0.6, 1.0);
}

void MixtureGenerator::bandPassBursts (std::vector<float>& out, Random& random) const
{
    // RBJ band-pass (0 dB peak) at 3 kHz, Q 3.
    const double w0 = twoPi * 3000.0 / sampleRate;
    const double alpha = std::sin (w0) / (2.0 * 3.0);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0;
    const double a1 = -2.0 * std::cos (w0) / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (auto& v : out)
    {
        const double x = random.gaussian();
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        v = (float) y;
    }
    gateIntoBursts (out, 0.15, 0.4, 0.7);
}

void MixtureGenerator::clicks (std::vector<float>& out, Random& random) const
{
    // Broadband clicks: 1 ms decays of noise, every 80 to 200 ms, of random level.
    const double tau = 0.001 * sampleRate;
    const auto length = (size_t) (8.0 * tau);
    for (double t = 0.12; t < (double) out.size() / sampleRate - 0.05; t += random.uniform (0.08, 0.2))
    {
        const auto first = (size_t) (t * sampleRate);
        const double level = random.uniform (0.5, 1.0);
        for (size_t j = 0; j < length && first + j < out.size(); ++j)
            out[first + j] += (float) (level * std::exp (-(double) j / tau) * random.gaussian());
    }
}
} // namespace vk

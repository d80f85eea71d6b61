#include "quality/SyntheticSources.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double midiToHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

// A harmonic tone over [first, first + f0.size()): partial k has amplitude rolloff^(k-1) / k
// and a random start phase; partials above 10 kHz or 0.45 fs are left out.
void addTone (std::vector<float>& out, int first, const std::vector<double>& f0, const std::vector<float>& envelope,
              double sampleRate, double rolloff, int maxPartials, SeededRandom& random)
{
    const double ceiling = std::min (10000.0, 0.45 * sampleRate);
    std::vector<double> phases ((size_t) maxPartials);
    for (auto& p : phases)
        p = random.uniform (0.0, twoPi);
    for (size_t i = 0; i < f0.size(); ++i)
    {
        const size_t at = (size_t) first + i;
        if (at >= out.size())
            break;
        double s = 0.0, amplitude = 1.0;
        for (int k = 1; k <= maxPartials; ++k, amplitude *= rolloff)
        {
            auto& ph = phases[(size_t) k - 1];
            if (k * f0[i] < ceiling)
                s += amplitude / k * std::sin (ph);
            ph = std::fmod (ph + twoPi * k * f0[i] / sampleRate, twoPi);
        }
        out[at] += (float) (envelope[i] * s);
    }
}

// Linear attack and release, and a slow fall to sustainEnd over the note.
std::vector<float> noteEnvelope (int length, double sampleRate, double attackSeconds, double releaseSeconds,
                                 double sustainEnd)
{
    std::vector<float> e ((size_t) length);
    const double attack = std::max (1.0, attackSeconds * sampleRate), release = std::max (1.0, releaseSeconds * sampleRate);
    for (int i = 0; i < length; ++i)
    {
        const double fall = std::pow (sustainEnd, (double) i / length);
        e[(size_t) i] = (float) (fall * std::min ({ 1.0, (i + 1) / attack, (length - i) / release }));
    }
    return e;
}

// Two one-pole high-passes: little is left under the plug-in's lowest wet-band limit.
void highPass (std::vector<float>& x, double sampleRate, double hz)
{
    const double a = std::exp (-twoPi * hz / sampleRate);
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    for (auto& v : x)
    {
        y1 = a * (y1 + v - x1);
        x1 = v;
        y2 = a * (y2 + y1 - x2);
        x2 = y1;
        v = (float) y2;
    }
}

// A slow wander in [-1, 1]: two sinusoids of random rate in [loHz, hiHz] and phase.
struct Wander
{
    double f[2], p[2];

    Wander (SeededRandom& random, double loHz, double hiHz)
    {
        for (int i = 0; i < 2; ++i)
        {
            f[i] = random.uniform (loHz, hiHz);
            p[i] = random.uniform (0.0, twoPi);
        }
    }

    double at (double t) const { return 0.5 * (std::sin (twoPi * f[0] * t + p[0]) + std::sin (twoPi * f[1] * t + p[1])); }
};

const int majorScale[] = { 0, 2, 4, 5, 7, 9, 11 };

double scaleNote (double tonic, int degree)
{
    const int octave = (int) std::floor (degree / 7.0);
    return tonic + 12.0 * octave + majorScale[degree - 7 * octave];
}
} // namespace

std::vector<float> SyntheticSources::chords (int length, double sampleRate, uint64_t seed, double lowestMidiNote)
{
    std::vector<float> out ((size_t) std::max (0, length), 0.0f);
    SeededRandom random (seed);
    const int gap = (int) (0.03 * sampleRate);
    for (int start = (int) (0.05 * sampleRate); start < length - gap;)
    {
        const int duration = std::min ((int) (random.uniform (0.6, 0.9) * sampleRate), length - start);
        const int root = (int) std::floor (random.uniform (0.0, 7.0));
        const int notes = random.uniform() < 0.4 ? 4 : 3;
        const auto envelope = noteEnvelope (duration, sampleRate, 0.02, 0.06, 0.6);
        for (int n = 0; n < notes; ++n)
        {
            const std::vector<double> f0 ((size_t) duration, midiToHz (scaleNote (lowestMidiNote, root + 2 * n)));
            addTone (out, start, f0, envelope, sampleRate, 0.85, 12, random);
        }
        start += duration + gap;
    }
    return out;
}

std::vector<float> SyntheticSources::vibrato (int length, double sampleRate, uint64_t seed, double vibratoHz)
{
    std::vector<float> out ((size_t) std::max (0, length), 0.0f);
    SeededRandom random (seed);
    const int gap = (int) (0.04 * sampleRate);
    int degree = 0;
    for (int start = (int) (0.05 * sampleRate); start < length - gap;)
    {
        const int duration = std::min ((int) (random.uniform (0.4, 0.8) * sampleRate), length - start);
        degree = std::clamp (degree + (int) std::floor (random.uniform (-3.0, 4.0)), -4, 9);
        const double centre = midiToHz (scaleNote (57.0, degree));
        const double rate = vibratoHz * random.uniform (0.9, 1.1);
        const double depthCents = random.uniform (20.0, 60.0);
        const double phase = random.uniform (0.0, twoPi);
        std::vector<double> f0 ((size_t) duration);
        for (int i = 0; i < duration; ++i)
            f0[(size_t) i] = centre * std::pow (2.0, depthCents / 1200.0 * std::sin (twoPi * rate * i / sampleRate + phase));
        addTone (out, start, f0, noteEnvelope (duration, sampleRate, 0.04, 0.06, 0.8), sampleRate, 0.9, 10, random);
        start += duration + gap;
    }
    return out;
}

std::vector<float> SyntheticSources::glides (int length, double sampleRate, uint64_t seed, double glideSeconds)
{
    std::vector<float> out ((size_t) std::max (0, length), 0.0f);
    SeededRandom random (seed);
    const int first = (int) (0.05 * sampleRate);
    if (length <= first + 2)
        return out;
    // Hold a note, then glide to the next one, and so on: one continuous line.
    std::vector<double> f0 ((size_t) (length - first));
    double note = 52.0 + std::floor (random.uniform (0.0, 8.0));
    const int glide = std::max (1, (int) (glideSeconds * sampleRate));
    for (int i = 0; i < (int) f0.size();)
    {
        const int hold = (int) (random.uniform (0.3, 0.5) * sampleRate);
        for (int j = 0; j < hold && i < (int) f0.size(); ++j, ++i)
            f0[(size_t) i] = midiToHz (note);
        double next = note + (random.uniform() < 0.5 ? -1.0 : 1.0) * std::floor (random.uniform (2.0, 8.0));
        next = std::clamp (next, 45.0, 72.0);
        for (int j = 0; j < glide && i < (int) f0.size(); ++j, ++i)
            f0[(size_t) i] = midiToHz (note + (next - note) * (j + 1.0) / glide);
        note = next;
    }
    addTone (out, first, f0, noteEnvelope ((int) f0.size(), sampleRate, 0.05, 0.08, 0.9), sampleRate, 0.8, 10, random);
    return out;
}

std::vector<float> SyntheticSources::broadband (int length, double sampleRate, uint64_t seed, double tiltDBPerOctave)
{
    std::vector<float> out ((size_t) std::max (0, length));
    SeededRandom random (seed);
    const int kind = (int) std::lround (std::clamp (-tiltDBPerOctave / 3.0, 0.0, 2.0)); // 0 white, 1 pink, 2 brown
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, brown = 0.0;
    for (auto& v : out)
    {
        const double w = random.gaussian();
        if (kind == 0)
            v = (float) w;
        else if (kind == 1)
        {
            // Paul Kellet's economy pink filter.
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            v = (float) (b0 + b1 + b2 + w * 0.1848);
        }
        else
        {
            // A leaky integrator: -6 dB per octave above a few hertz.
            brown = 0.999 * brown + 0.05 * w;
            v = (float) brown;
        }
    }
    highPass (out, sampleRate, 40.0);
    return out;
}

std::vector<float> SyntheticSources::lowSwell (int length, double sampleRate, uint64_t seed, double cutoffHz)
{
    std::vector<float> out ((size_t) std::max (0, length));
    SeededRandom random (seed);
    const Wander cutoffWander (random, 0.1, 0.3), gust (random, 0.15, 0.5);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        if (i % 32 == 0)
        {
            // RBJ low-pass, Q 0.7, at a cutoff wandering over about an octave either way.
            const double w0 = twoPi * std::min (cutoffHz * std::pow (2.0, cutoffWander.at (t)), 0.4 * sampleRate) / sampleRate;
            const double alpha = std::sin (w0) / (2.0 * 0.7), a0 = 1.0 + alpha, c = std::cos (w0);
            b0 = b2 = (1.0 - c) / 2.0 / a0;
            b1 = (1.0 - c) / a0;
            a1 = -2.0 * c / a0;
            a2 = (1.0 - alpha) / a0;
        }
        const double x = random.gaussian();
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const double swell = 0.5 + 0.5 * gust.at (t);
        out[(size_t) i] = (float) ((0.1 + 0.9 * swell * swell) * y);
    }
    highPass (out, sampleRate, 30.0);
    return out;
}

std::vector<float> SyntheticSources::impulsive (int length, double sampleRate, uint64_t seed, double clicksPerSecond)
{
    std::vector<float> out ((size_t) std::max (0, length), 0.0f);
    SeededRandom random (seed);

    // Hiss: white noise through a first-order high-pass at 3 kHz.
    const double a = std::exp (-twoPi * 3000.0 / sampleRate);
    double x1 = 0.0, y1 = 0.0;
    for (auto& v : out)
    {
        const double w = random.gaussian();
        y1 = a * (y1 + w - x1);
        x1 = w;
        v = (float) (0.03 * y1);
    }

    // Clicks: Poisson arrivals, each a short burst of noise decaying in 0.2 to 1 ms.
    for (double t = -std::log (random.uniform()) / clicksPerSecond; t * sampleRate < length;
         t += -std::log (random.uniform()) / clicksPerSecond)
    {
        const auto first = (int) (t * sampleRate);
        const double level = random.uniform (0.3, 1.0), tau = random.uniform (0.0002, 0.001) * sampleRate;
        for (int j = 0; j < (int) (8.0 * tau) && first + j < length; ++j)
            out[(size_t) (first + j)] += (float) (level * std::exp (-j / tau) * random.gaussian());
    }

    // Crackle: dense tiny impulses of one to three samples, levels spread over 20 dB.
    const double crackleRate = 300.0;
    for (double t = -std::log (random.uniform()) / crackleRate; t * sampleRate < length;
         t += -std::log (random.uniform()) / crackleRate)
    {
        const auto first = (int) (t * sampleRate);
        const double level = 0.015 * std::pow (10.0, random.uniform (0.0, 1.0)) * (random.uniform() < 0.5 ? -1.0 : 1.0);
        const int width = 1 + (int) std::floor (random.uniform (0.0, 3.0));
        for (int j = 0; j < width && first + j < length; ++j)
            out[(size_t) (first + j)] += (float) (level * (1.0 - 0.3 * j));
    }
    return out;
}
} // namespace vk

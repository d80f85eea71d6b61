#include "renderer/DemoSignal.h"

#include <cmath>
#include <random>

namespace vk
{
juce::AudioBuffer<float> DemoSignal::generate (double sampleRate, double seconds, unsigned seed)
{
    const int length = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> out (2, length);
    out.clear();

    // Three notes, each a harmonic tone with vibrato, one after the other with some overlap.
    struct Note
    {
        double start, end, f0;
    };
    const Note notes[] = { { 0.0, 2.6, 220.0 }, { 2.0, 4.6, 277.18 }, { 4.0, seconds, 329.63 } };
    const double twoPi = 2.0 * M_PI;

    for (const auto& note : notes)
    {
        double phase = 0.0;
        const int s0 = (int) (note.start * sampleRate);
        const int s1 = std::min (length, (int) (note.end * sampleRate));
        for (int i = s0; i < s1; ++i)
        {
            const double t = (i - s0) / sampleRate;
            const double dur = (s1 - s0) / sampleRate;
            const double env = std::min ({ 1.0, t / 0.05, (dur - t) / 0.2 });
            const double f = note.f0 * (1.0 + 0.006 * std::sin (twoPi * 5.5 * t) * std::min (1.0, t / 0.5));
            phase += twoPi * f / sampleRate;
            double v = 0.0;
            for (int h = 1; h <= 8 && h * f < 0.45 * sampleRate; ++h)
                v += std::sin (h * phase) / (h * 1.3);
            const float sample = (float) (0.18 * env * v);
            out.addSample (0, i, sample);
            out.addSample (1, i, sample * 0.9f);
        }
    }

    // Breath: band-limited noise whose level follows the notes' onsets.
    std::mt19937 rng (seed);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    float lp[2] = { 0.0f, 0.0f }, hpState[2] = { 0.0f, 0.0f };
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double breath = 0.03 + 0.05 * std::exp (-std::fmod (t, 2.0) * 3.0);
        for (int c = 0; c < 2; ++c)
        {
            const float n = gauss (rng);
            lp[c] += 0.35f * (n - lp[c]);
            const float hp = lp[c] - hpState[c];
            hpState[c] += 0.02f * hp;
            out.addSample (c, i, (float) (breath * hp));
        }
    }
    return out;
}
} // namespace vk

#pragma once

#include "quality/SeededRandom.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vk
{
// Synthetic mixtures whose harmonic and noise parts are known, for measuring how well the
// separation gets them back. Everything is drawn from one seed with a generator of our own
// (no std:: distributions), so a mixture is the same sample for sample on every machine.
class MixtureGenerator
{
public:
    // Each scene pairs one kind of harmonic material with one kind of noise; combined has all.
    enum class Scene
    {
        vibrato,     // a harmonic tone with vibrato over white noise bursts
        glide,       // a harmonic tone gliding up two octaves over pink noise bursts
        onsets,      // plucked notes with sharp onsets among clicks
        highPartial, // a lone high partial over band-pass noise bursts
        combined     // all the harmonic material over all the noise
    };

    struct Mixture
    {
        std::string name;
        double sampleRate = 44100.0;
        float hnrDB = 0.0f; // harmonic-to-noise energy ratio over the whole mixture
        std::vector<float> harmonic;
        std::vector<float> noise;
        std::vector<float> mixture; // harmonic + noise
    };

    explicit MixtureGenerator (uint32_t seed, double sampleRate = 44100.0);

    // The harmonic part is set to an RMS of harmonicRmsDB dBFS and the noise part scaled so the
    // energy ratio is hnrDB. Independent of the order of calls.
    Mixture generate (Scene scene, float hnrDB, double seconds) const;

    // Five steady sines from 200 Hz to 5 kHz, each with a peak of -12 dBFS, in white noise of
    // -30 dBFS RMS: the plug-in's acceptance case.
    Mixture steadySinesInWhiteNoise (double seconds) const;

    static std::vector<Scene> allScenes();
    static std::string sceneName (Scene scene);

    static constexpr float harmonicRmsDB = -20.0f;

    static double energy (const std::vector<float>& x);

private:
    using Random = SeededRandom;

    void vibratoTone (std::vector<float>& out) const;
    void glideTone (std::vector<float>& out) const;
    void plucks (std::vector<float>& out) const;
    void lonePartial (std::vector<float>& out) const;

    void whiteBursts (std::vector<float>& out, Random& random) const;
    void pinkBursts (std::vector<float>& out, Random& random) const;
    void bandPassBursts (std::vector<float>& out, Random& random) const;
    void clicks (std::vector<float>& out, Random& random) const;

    // Gates a signal into bursts of burstSeconds every periodSeconds, with short linear ramps.
    void gateIntoBursts (std::vector<float>& x, double firstStart, double burstSeconds, double periodSeconds) const;

    uint32_t seed;
    double sampleRate;
};
} // namespace vk

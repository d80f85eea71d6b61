#pragma once

#include "quality/MixtureGenerator.h"
#include "separation/SeparationMode.h"

#include <vector>

namespace vk
{
// Separates known mixtures with the real plug-in processor and scores the stems. The stems are
// the "Harmonic" and "Ketra" part outputs of one run, exactly as `vorn-ketra --stems` writes
// them (the dry band below "Wet Freq" in the ketra stem), aligned with the input. Every stem, of
// the plug-in or of any other method, is scored against the parts exactly as they were mixed:
// whatever the plug-in does to a signal that it should pass untouched counts as error.
class SeparationEvaluator
{
public:
    SeparationEvaluator() = delete;

    struct Settings
    {
        bool softMasks = false;     // "smartResynth"
        float thresholdDB = -100.0f; // "threshold"
        float wetFreq = 20.0f;      // "wetFreq", at its default
        SeparationMode mode = SeparationMode::classic; // "separationMode"
    };

    struct StemScore
    {
        double siSdr = 0.0;
        double sdr = 0.0;
        double kept = 0.0; // the share of the truth's energy along it, <y, s> / |s|^2 (SeparationMetrics)
    };

    struct Scores
    {
        StemScore harmonic;
        StemScore ketra;
    };

    struct Stems
    {
        std::vector<float> harmonic;
        std::vector<float> ketra;
    };

    // How much of its truth's energy a stem keeps, as two bounds (SeparationMetrics):
    // projected = alpha^2, the energy of the stem's projection on the truth over the truth's
    // energy; correlated = alpha. A stem of per-bin gains keeps between the two.
    struct Kept
    {
        double projected = 0.0;
        double correlated = 0.0;
    };

    struct Retention
    {
        Kept harmonic;
        Kept ketra;
    };

    // One mono render through the real processor at the given "harmoKetraMix".
    static std::vector<float> render (const std::vector<float>& input, double sampleRate, const Settings& settings,
                                      float harmoKetraMix);

    static Stems renderStems (const MixtureGenerator::Mixture& mixture, const Settings& settings);

    // What the plug-in makes of a signal when it separates nothing: the engine's fixed gain
    // (about 0.990) above the wet-band limit and the crossover's all-pass. Only the null test
    // compares with it; scores use the parts as mixed.
    static std::vector<float> reference (const std::vector<float>& part, double sampleRate, float wetFreq,
                                         SeparationMode mode);

    // The samples at the start that the frame engine fades in (N - hop: not every frame that
    // covers them exists yet). Scores and the null test start after them.
    static int warmUpSamples (double sampleRate);

    // SI-SDR and SDR of both stems, from the end of the warm-up to the end of the mixture.
    static Scores score (const MixtureGenerator::Mixture& mixture, const Settings& settings);

    // The same scores for stems made some other way (a baseline, the ideal mask, a test's stand-in).
    static Scores scoreStems (const MixtureGenerator::Mixture& mixture, const Stems& stems);

    // Shares of the truths kept by their stems over [skipStart, length - skipEnd) seconds.
    static Retention retention (const MixtureGenerator::Mixture& mixture, const Settings& settings,
                                double skipStartSeconds, double skipEndSeconds);

    // At "harmoKetraMix" 0: the output against its input, as a residual in dB (the renderer
    // compensates the reported latency): what the plug-in changes where it should change nothing.
    static double outputVsInputDB (const std::vector<float>& input, double sampleRate, const Settings& settings);

    // At "harmoKetraMix" 0: the output against the untouched path, as a residual in dB.
    static double nullResidualDB (const std::vector<float>& input, double sampleRate, const Settings& settings);

    // The harmonic and ketra stems added up against the output at "harmoKetraMix" 0, as a
    // residual in dB: the parts must split the output, the dry band going to one of them only.
    static double stemSumResidualDB (const MixtureGenerator::Mixture& mixture, const Settings& settings);

};
} // namespace vk

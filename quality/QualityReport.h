#pragma once

#include "quality/MixtureGenerator.h"
#include "quality/RecordingMixtures.h"
#include "quality/SeparationEvaluator.h"

#include <functional>
#include <string>
#include <vector>

namespace vk
{
// Runs the whole set of measurements (synthetic scenes and real-recording mixtures, each
// separation mode at every mask mode and threshold, the median-filter baselines, the null test
// and the acceptance case) and writes them up as Markdown.
class QualityReport
{
public:
    enum class Method
    {
        classic,     // the plug-in, "separationMode" Classic
        refined,     // the plug-in, "separationMode" Refined
        hpssMargin1, // median-filter baseline, plain soft masks
        hpssMargin3, // median-filter baseline, margin 3, residual to the noise side
        idealRatioMask // the ceiling: per-bin gains from the known parts
    };

    enum class Set
    {
        synthetic,
        real
    };

    struct Options
    {
        uint32_t seed = 1;
        double seconds = 3.0; // of the synthetic scenes; the real mixtures last as long as their excerpts
        std::vector<float> hnrsDB { 10.0f, 0.0f };
        std::vector<float> thresholdsDB { -120.0f, -110.0f, -100.0f, -90.0f, -80.0f, -60.0f, -30.0f, 0.0f };
        std::vector<bool> maskModes { false, true }; // "smartResynth" off, on
        std::vector<MixtureGenerator::Scene> scenes = MixtureGenerator::allScenes();
        std::vector<SeparationMode> modes { SeparationMode::classic, SeparationMode::refined };
        bool baselines = true;
        bool synthetic = true;
        bool real = true;
        bool checks = true; // the null test and the acceptance case
        std::string recordingsDir = RecordingMixtures::defaultDirectory();
        std::vector<float> levelsDBFS { -1.0f, -21.0f }; // peaks of the real mixtures
        std::string notes; // Markdown written by hand, placed after the acceptance summary
    };

    struct SeparationRow
    {
        Set set;
        std::string mixture;           // scene or recording pair
        MixtureGenerator::Scene scene; // synthetic rows
        float levelDBFS;               // real rows: the mixture's peak
        float hnrDB;
        Method method;
        bool softMasks;    // plug-in rows
        float thresholdDB; // plug-in rows
        SeparationEvaluator::Scores scores;
    };

    struct NullRow
    {
        SeparationMode mode;
        bool softMasks;
        float wetFreq;
        double residualDB;
        double stemSumResidualDB;
    };

    struct AcceptanceRow
    {
        SeparationMode mode;
        bool softMasks;
        SeparationEvaluator::Retention retention;
    };

    explicit QualityReport (Options options);

    // Called with a short description of each step before it runs.
    using Progress = std::function<void (const std::string&)>;

    // False with a message when the recordings cannot be read.
    bool run (const Progress& progress, std::string& error);

    // The report; command is the line that regenerates it.
    std::string markdown (const std::string& command) const;

    // Just the acceptance summary and the mean tables, for a quick look while tuning.
    std::string summary() const;

    // The cases that the CI regression test checks (tests/quality), all measured by run().
    struct Case
    {
        MixtureGenerator::Scene scene;
        float hnrDB;
        bool softMasks;
        float thresholdDB;
    };
    static std::vector<Case> regressionCases();

    // The measured Classic scores of the regression cases as the C++ table of that test.
    std::string regressionTable() const;

    const std::vector<SeparationRow>& separationRows() const { return separation; }
    const std::vector<NullRow>& nullRows() const { return nulls; }
    const std::vector<AcceptanceRow>& acceptanceRows() const { return acceptance; }

    // The acceptance case: the sines keep 90 % of their energy in the harmonic stem and the noise
    // 90 % of its energy in the ketra stem.
    static constexpr double acceptanceShare = 0.9;
    static constexpr double acceptanceSeconds = 3.0;
    static constexpr double acceptanceSkipStart = 0.25; // the tracker's first frames
    static constexpr double acceptanceSkipEnd = 0.1;    // the frames that reach past the end

    // What "Refined" must reach over the better median-filter baseline, per stem, and how far
    // its default scores may move between the loud and the quiet real mixtures.
    static constexpr double targetDefaultMarginDB = 1.0;
    static constexpr double targetBestMarginDB = 2.0;
    static constexpr double targetLevelDifferenceDB = 1.0;
    static constexpr float defaultThresholdDB = -100.0f;

    static std::string methodName (Method method);

private:
    void measure (Set set, const MixtureGenerator::Mixture& mixture, MixtureGenerator::Scene scene, float levelDBFS,
                  const Progress& progress);

    std::string acceptanceSummary() const;
    std::string comparisonTable (Set set) const;
    std::string sweepTable (Set set) const;
    std::string perMixtureTable (Set set) const;
    std::string sceneTable() const;
    std::string nullTable() const;
    std::string acceptanceTable() const;

    Options options;
    std::vector<SeparationRow> separation;
    std::vector<NullRow> nulls;
    std::vector<AcceptanceRow> acceptance;
};
} // namespace vk

#pragma once

#include "quality/MixtureGenerator.h"
#include "quality/SeparationEvaluator.h"

#include <functional>
#include <string>
#include <vector>

namespace vk
{
// Runs the whole set of measurements (every scene, ratio, mask mode and threshold, the null test
// and the acceptance case) and writes them up as Markdown.
class QualityReport
{
public:
    struct Options
    {
        uint32_t seed = 1;
        double seconds = 3.0;
        std::vector<float> hnrsDB { 10.0f, 0.0f };
        std::vector<float> thresholdsDB { -120.0f, -100.0f, -80.0f, -60.0f };
        std::vector<MixtureGenerator::Scene> scenes = MixtureGenerator::allScenes();
    };

    struct SeparationRow
    {
        MixtureGenerator::Scene scene;
        float hnrDB;
        bool softMasks;
        float thresholdDB;
        SeparationEvaluator::Scores scores;
    };

    struct NullRow
    {
        bool softMasks;
        float wetFreq;
        double residualDB;
        double stemSumResidualDB;
    };

    struct AcceptanceRow
    {
        bool softMasks;
        SeparationEvaluator::Retention retention;
    };

    explicit QualityReport (Options options);

    // Called with a short description of each step before it runs.
    using Progress = std::function<void (const std::string&)>;
    void run (const Progress& progress = {});

    // The report; command is the line that regenerates it.
    std::string markdown (const std::string& command) const;

    // The cases that the CI regression test checks (tests/quality), all measured by run().
    struct Case
    {
        MixtureGenerator::Scene scene;
        float hnrDB;
        bool softMasks;
        float thresholdDB;
    };
    static std::vector<Case> regressionCases();

    // The measured scores of the regression cases as the C++ table of that test.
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

private:
    std::string summaryTable() const;
    std::string sceneTable() const;
    std::string nullTable() const;
    std::string acceptanceTable() const;

    Options options;
    std::vector<SeparationRow> separation;
    std::vector<NullRow> nulls;
    std::vector<AcceptanceRow> acceptance;
};
} // namespace vk

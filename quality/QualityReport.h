#pragma once

#include "quality/Corpus.h"
#include "quality/MethodRunner.h"
#include "quality/MixtureGenerator.h"
#include "quality/SeparationEvaluator.h"

#include <functional>
#include <string>
#include <vector>

namespace vk
{
// Runs the measurements on the corpus (every method on every mixture of the chosen halves, the
// plug-in at its defaults, with Smart Resynth and over its thresholds, and at two levels; the
// null test and the acceptance case) and writes them up as Markdown. Every stem is scored
// against the parts exactly as they were mixed.
class QualityReport
{
public:
    using Method = MethodRunner::Method;
    using Half = Corpus::Half;
    using Category = Corpus::Category;

    // Which mixtures: all, only those whose two parts are both recorded sound, or the others.
    enum class Material
    {
        all,
        recorded,
        synthetic
    };

    struct Options
    {
        uint32_t seed = 1;
        std::vector<float> hnrsDB { 10.0f, 0.0f };
        float peakDBFS = -1.0f;
        float quietPeakDBFS = -21.0f; // the level check renders the plug-in here as well
        std::vector<Half> halves { Half::development, Half::heldOut };
        std::vector<Method> methods = MethodRunner::allMethods();
        Material material = Material::all;
        // Refined over these thresholds (hard masks) besides its default; empty: no sweep.
        std::vector<float> thresholdsDB { -120.0f, -110.0f, -90.0f, -80.0f, -60.0f, -30.0f, 0.0f };
        bool sweepEveryRatio = true; // else only at the lowest ratio, all that the partials check needs
        bool smartResynth = true; // Refined at its defaults with Smart Resynth on as well
        bool levelCheck = true;
        bool checks = true; // the null test and the acceptance case
        int threads = 0;    // 0: one per core
        Corpus::Paths paths = Corpus::defaultPaths();
        std::string notes; // Markdown written by hand, placed after the acceptance summary
        // Spectrograms of one mixture per noise category are written here when set, and linked
        // from the Markdown as categoryPlotsLink/NAME.png.
        std::string categoryPlotsDir, categoryPlotsLink;
    };

    struct Row
    {
        Half half;
        std::string harmonic, noise; // source ids
        Category harmonicCategory, noiseCategory;
        bool recorded; // both parts recorded sound
        float peakDBFS;
        float hnrDB;
        Method method;
        bool softMasks = false;                 // plug-in rows
        float thresholdDB = defaultThresholdDB; // plug-in rows
        SeparationEvaluator::Scores scores;
    };

    struct NullRow
    {
        SeparationMode mode;
        bool softMasks;
        float wetFreq;
        double outputVsInputDB;
        double untouchedPathDB;
        double stemSumResidualDB;
    };

    struct AcceptanceRow
    {
        SeparationMode mode;
        bool softMasks;
        SeparationEvaluator::Retention retention;
    };

    // One line of the acceptance summary: its verdict and the figures behind it.
    struct Check
    {
        std::string name;
        bool pass = false;
        std::string detail;
    };

    struct CategoryPlot
    {
        Category category;
        std::string mixture, baseline; // the mixture pictured and the best baseline on it
        std::string prefix;            // its pictures are prefix-{harmonic,ketra}-{truth,refined,baseline}.png
    };

    explicit QualityReport (Options options);

    // Called with a short description of each step, from any thread (never two at once).
    using Progress = std::function<void (const std::string&)>;

    // False with a message when a recording or a drum kit cannot be read.
    bool run (const Progress& progress, std::string& error);

    // The report; command is the line that regenerates it.
    std::string markdown (const std::string& command) const;

    // The acceptance summary of each measured half: margins per row and the PASS/FAIL lines.
    std::string summary() const;

    // The acceptance lines for one half (the held-out half is the one that counts).
    std::vector<Check> acceptanceChecks (Half half) const;

    const std::vector<Row>& rows() const { return separation; }
    const std::vector<NullRow>& nullRows() const { return nulls; }
    const std::vector<AcceptanceRow>& acceptanceRows() const { return acceptance; }

    // Classic on the synthetic scenes, the cases that tests/quality's regression test checks.
    struct Case
    {
        MixtureGenerator::Scene scene;
        float hnrDB;
        bool softMasks;
        float thresholdDB;
    };
    static std::vector<Case> regressionCases();

    // Measures those cases and prints them as the C++ table of that test.
    static std::string measureRegressionTable (uint32_t seed, double seconds);

    // The five-sines acceptance case: the sines keep 90 % of their energy in the harmonic stem and
    // the noise 90 % of its energy in the ketra stem.
    static constexpr double acceptanceShare = 0.9;
    static constexpr double acceptanceSeconds = 3.0;
    static constexpr double acceptanceSkipStart = 0.25; // the tracker's first frames
    static constexpr double acceptanceSkipEnd = 0.1;    // the frames that reach past the end

    // What Refined at its defaults must reach over the best baseline, per stem: on average over a
    // half, and in every noise category; how far its scores may move between the two levels; the
    // share of the harmonic part's energy that every threshold must leave in the harmonic stem of
    // the noisiest mixtures.
    static constexpr double targetMeanMarginDB = 2.0;
    static constexpr double targetCategoryMarginDB = 1.0;
    static constexpr double targetLevelDifferenceDB = 0.1;
    static constexpr double targetPartialShare = 0.1;
    static constexpr float defaultThresholdDB = -100.0f;

private:
    void measureMixture (Half half, const Corpus::Pair& pair, float hnrDB, const Corpus& corpus,
                         std::vector<Row>& out) const;
    bool writeCategoryPlots (const Corpus& corpus, std::string& error);

    std::string corpusTable() const;
    std::string acceptanceTable (Half half, float hnrDB) const;
    std::string methodTable (Half half, float hnrDB, bool byHarmonicSource) const;
    std::string recordedTable (Half half, float hnrDB) const;
    std::string levelTable (Half half) const;
    std::string sweepTable (Half half) const;
    std::string categoryPlotTable() const;
    std::string nullTable() const;
    std::string fiveSinesTable() const;

    Options options;
    std::vector<Row> separation;
    std::vector<NullRow> nulls;
    std::vector<AcceptanceRow> acceptance;
    std::vector<CategoryPlot> categoryPlots;
};
} // namespace vk

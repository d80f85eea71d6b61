#pragma once

#include "quality/HarmonicPercussiveResidual.h"
#include "quality/MedianFilterHpss.h"
#include "quality/SeparationEvaluator.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vk
{
// Every way of separating that the report compares, run on one mixture: the plug-in in either
// mode, the two median-filter baselines at their settings, and the ideal ratio mask. The
// baselines' analyses (spectrogram and median filters) are made once per mixture, on first use.
class MethodRunner
{
public:
    enum class Method
    {
        classic,        // the plug-in, "separationMode" Classic
        refined,        // the plug-in, "separationMode" Refined
        hpssMargin1,    // median-filter HPSS, soft masks
        hpssMargin3,    // median-filter HPSS, margin 3, the rest to the noise side
        hprBeta2,       // harmonic/percussive/residual, separation factor 2
        hprBeta3,       // harmonic/percussive/residual, separation factor 3
        idealRatioMask  // the ceiling: per-bin gains from the known parts
    };

    static std::vector<Method> allMethods();
    static std::vector<Method> baselines(); // the methods to beat: HPSS and HPR
    static bool isPlugIn (Method method) { return method == Method::classic || method == Method::refined; }
    static bool isBaseline (Method method);

    static std::string name (Method method);   // "Median-filter HPSS, margin 1"
    static std::string shortName (Method method); // "HPSS m1"
    static std::string id (Method method);     // "hpss1", as options take it
    static std::optional<Method> fromId (const std::string& id);
    static std::string ids();                  // "classic, refined, ..." for messages

    explicit MethodRunner (const MixtureGenerator::Mixture& mixture);
    ~MethodRunner();

    // Settings apply to the plug-in only (the mode comes from the method).
    SeparationEvaluator::Stems stems (Method method, SeparationEvaluator::Settings settings = {});

private:
    const MixtureGenerator::Mixture& mixture;
    std::unique_ptr<MedianFilterHpss> hpss;
    std::unique_ptr<HarmonicPercussiveResidual> hpr;
};
} // namespace vk

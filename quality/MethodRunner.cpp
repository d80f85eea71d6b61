#include "quality/MethodRunner.h"

#include "quality/IdealRatioMask.h"

namespace vk
{
std::vector<MethodRunner::Method> MethodRunner::allMethods()
{
    return { Method::classic,  Method::refined,  Method::hpssMargin1,   Method::hpssMargin3,
             Method::hprBeta2, Method::hprBeta3, Method::idealRatioMask };
}

std::vector<MethodRunner::Method> MethodRunner::baselines()
{
    return { Method::hpssMargin1, Method::hpssMargin3, Method::hprBeta2, Method::hprBeta3 };
}

bool MethodRunner::isBaseline (Method method)
{
    return method == Method::hpssMargin1 || method == Method::hpssMargin3 || method == Method::hprBeta2
        || method == Method::hprBeta3;
}

std::string MethodRunner::name (Method method)
{
    switch (method)
    {
        case Method::classic: return "Classic";
        case Method::refined: return "Refined";
        case Method::hpssMargin1: return "Median-filter HPSS, margin 1";
        case Method::hpssMargin3: return "Median-filter HPSS, margin 3";
        case Method::hprBeta2: return "HPR, separation factor 2";
        case Method::hprBeta3: return "HPR, separation factor 3";
        case Method::idealRatioMask: return "Ideal ratio mask (ceiling)";
    }
    return {};
}

std::string MethodRunner::shortName (Method method)
{
    switch (method)
    {
        case Method::classic: return "Classic";
        case Method::refined: return "Refined";
        case Method::hpssMargin1: return "HPSS m1";
        case Method::hpssMargin3: return "HPSS m3";
        case Method::hprBeta2: return "HPR b2";
        case Method::hprBeta3: return "HPR b3";
        case Method::idealRatioMask: return "IRM";
    }
    return {};
}

std::string MethodRunner::id (Method method)
{
    switch (method)
    {
        case Method::classic: return "classic";
        case Method::refined: return "refined";
        case Method::hpssMargin1: return "hpss1";
        case Method::hpssMargin3: return "hpss3";
        case Method::hprBeta2: return "hpr2";
        case Method::hprBeta3: return "hpr3";
        case Method::idealRatioMask: return "ideal";
    }
    return {};
}

std::optional<MethodRunner::Method> MethodRunner::fromId (const std::string& text)
{
    for (auto m : allMethods())
        if (id (m) == text)
            return m;
    return std::nullopt;
}

std::string MethodRunner::ids()
{
    std::string list;
    for (auto m : allMethods())
        list += (list.empty() ? "" : ", ") + id (m);
    return list;
}

MethodRunner::MethodRunner (const MixtureGenerator::Mixture& mixtureToUse) : mixture (mixtureToUse) {}

MethodRunner::~MethodRunner() = default;

SeparationEvaluator::Stems MethodRunner::stems (Method method, SeparationEvaluator::Settings settings)
{
    switch (method)
    {
        case Method::classic:
        case Method::refined:
            settings.mode = method == Method::refined ? SeparationMode::refined : SeparationMode::classic;
            return SeparationEvaluator::renderStems (mixture, settings);
        case Method::hpssMargin1:
        case Method::hpssMargin3:
        {
            if (! hpss)
                hpss = std::make_unique<MedianFilterHpss> (mixture.mixture, mixture.sampleRate);
            const auto s = hpss->separate (method == Method::hpssMargin1 ? 1.0f : 3.0f);
            return { s.harmonic, s.ketra };
        }
        case Method::hprBeta2:
        case Method::hprBeta3:
        {
            if (! hpr)
                hpr = std::make_unique<HarmonicPercussiveResidual> (mixture.mixture, mixture.sampleRate);
            const auto s = hpr->separate (method == Method::hprBeta2 ? 2.0f : 3.0f);
            return { s.harmonic, s.ketra };
        }
        case Method::idealRatioMask:
        {
            const auto s = IdealRatioMask::separate (mixture.mixture, mixture.harmonic, mixture.noise, mixture.sampleRate);
            return { s.harmonic, s.ketra };
        }
    }
    return {};
}
} // namespace vk

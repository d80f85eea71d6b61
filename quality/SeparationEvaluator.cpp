#include "quality/SeparationEvaluator.h"

#include "dsp/SpectrumMath.h"
#include "engine/EngineParameters.h"
#include "quality/SeparationMetrics.h"
#include "renderer/BufferSink.h"
#include "renderer/BufferSource.h"
#include "renderer/OfflineRenderer.h"
#include "renderer/StreamRenderer.h"
#include "tests/common/PassThroughReference.h"

#include <algorithm>

namespace vk
{
namespace
{
std::map<std::string, float> parametersFor (const SeparationEvaluator::Settings& settings, float harmoKetraMix)
{
    EngineParameters values;
    values.harmoKetraMix = harmoKetraMix;
    values.threshold = settings.thresholdDB;
    values.smartResynth = settings.softMasks;
    values.wetFreq = settings.wetFreq;
    values.separationMode = settings.mode;
    std::map<std::string, float> parameters;
    for (const auto& info : parameterTable())
        parameters[std::string (info.id)] = info.get (values);
    return parameters;
}

std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer)
{
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}
} // namespace

std::vector<float> SeparationEvaluator::render (const std::vector<float>& input, double sampleRate,
                                                const Settings& settings, float harmoKetraMix)
{
    juce::AudioBuffer<float> buffer (1, (int) input.size());
    buffer.copyFrom (0, 0, input.data(), (int) input.size());

    OfflineRenderer::Settings renderSettings;
    renderSettings.parameters = parametersFor (settings, harmoKetraMix);
    return channelOf (OfflineRenderer::render (buffer, sampleRate, renderSettings));
}

SeparationEvaluator::Stems SeparationEvaluator::renderStems (const MixtureGenerator::Mixture& mixture,
                                                             const Settings& settings)
{
    const int n = (int) mixture.mixture.size();
    juce::AudioBuffer<float> input (1, n), output (1, n), harmonic (1, n), ketra (1, n);
    input.copyFrom (0, 0, mixture.mixture.data(), n);
    for (auto* b : { &output, &harmonic, &ketra })
        b->clear();

    BufferSource source (input, mixture.sampleRate);
    BufferSink outputSink (output), harmonicSink (harmonic), ketraSink (ketra);
    StreamRenderer::Job job;
    job.parameters = parametersFor (settings, 0.0f);
    job.sinks = { &outputSink };
    job.harmonicSinks = { &harmonicSink };
    job.ketraSinks = { &ketraSink };
    // Buffers sized for each other can't fail.
    StreamRenderer::render (source, { job }, {});
    return { channelOf (harmonic), channelOf (ketra) };
}

namespace
{
// The processor's own choice of FFT size for a rate.
int fftSizeFor (double sampleRate)
{
    return SpectrumMath::nearestPowerOfTwo ((int) (sampleRate / 23.0));
}
} // namespace

int SeparationEvaluator::warmUpSamples (double sampleRate)
{
    const int n = fftSizeFor (sampleRate);
    return n - n / 4;
}

std::vector<float> SeparationEvaluator::reference (const std::vector<float>& part, double sampleRate, float wetFreq,
                                                   SeparationMode mode)
{
    return vktest::passThrough (part, (float) sampleRate, fftSizeFor (sampleRate), 0, wetFreq, mode);
}

SeparationEvaluator::Scores SeparationEvaluator::score (const MixtureGenerator::Mixture& mixture,
                                                        const Settings& settings)
{
    return scoreStems (mixture, renderStems (mixture, settings));
}

SeparationEvaluator::Scores SeparationEvaluator::scoreStems (const MixtureGenerator::Mixture& mixture,
                                                             const Stems& stems)
{
    const int first = warmUpSamples (mixture.sampleRate);
    const int n = (int) mixture.mixture.size();
    auto stemScore = [first, n] (const std::vector<float>& stem, const std::vector<float>& truth) -> StemScore
    {
        return { SeparationMetrics::siSdr (stem, truth, first, n), SeparationMetrics::sdr (stem, truth, first, n),
                 SeparationMetrics::correlatedEnergyRatio (stem, truth, first, n) };
    };
    return { stemScore (stems.harmonic, mixture.harmonic), stemScore (stems.ketra, mixture.noise) };
}

SeparationEvaluator::Retention SeparationEvaluator::retention (const MixtureGenerator::Mixture& mixture,
                                                               const Settings& settings, double skipStartSeconds,
                                                               double skipEndSeconds)
{
    const auto stems = renderStems (mixture, settings);
    const int n = (int) mixture.mixture.size();
    const int first = std::clamp (std::max (warmUpSamples (mixture.sampleRate), (int) (skipStartSeconds * mixture.sampleRate)), 0, n);
    const int last = std::clamp (n - (int) (skipEndSeconds * mixture.sampleRate), first, n);

    auto kept = [first, last] (const std::vector<float>& stem, const std::vector<float>& truth) -> Kept
    {
        return { SeparationMetrics::projectedEnergyRatio (stem, truth, first, last),
                 SeparationMetrics::correlatedEnergyRatio (stem, truth, first, last) };
    };
    return { kept (stems.harmonic, mixture.harmonic), kept (stems.ketra, mixture.noise) };
}

double SeparationEvaluator::outputVsInputDB (const std::vector<float>& input, double sampleRate,
                                             const Settings& settings)
{
    const auto out = render (input, sampleRate, settings, 0.0f);
    return SeparationMetrics::residualDB (out, input, warmUpSamples (sampleRate), (int) input.size());
}

double SeparationEvaluator::nullResidualDB (const std::vector<float>& input, double sampleRate,
                                            const Settings& settings)
{
    const auto out = render (input, sampleRate, settings, 0.0f);
    return SeparationMetrics::residualDB (out, reference (input, sampleRate, settings.wetFreq, settings.mode), warmUpSamples (sampleRate),
                                          (int) input.size());
}

double SeparationEvaluator::stemSumResidualDB (const MixtureGenerator::Mixture& mixture, const Settings& settings)
{
    auto sum = renderStems (mixture, settings);
    for (size_t i = 0; i < sum.harmonic.size(); ++i)
        sum.harmonic[i] += sum.ketra[i];
    const auto expected = render (mixture.mixture, mixture.sampleRate, settings, 0.0f);
    return SeparationMetrics::residualDB (sum.harmonic, expected, warmUpSamples (mixture.sampleRate),
                                          (int) expected.size());
}
} // namespace vk

#include "renderer/RenderEngine.h"

#include "engine/VornKetraEngine.h"

namespace vk
{
struct RenderEngine::Impl
{
    VornKetraEngine engine;
    EngineParameters parameters;
    int numChannels = 0;
};

RenderEngine::RenderEngine (double sampleRate, int numChannels, int maxBlockSize,
                            const std::map<std::string, float>& parameters)
    : impl (std::make_unique<Impl>())
{
    impl->numChannels = numChannels;
    for (const auto& [id, value] : parameters)
        if (const auto info = findParameter (id))
            info->set (impl->parameters, info->legalValue (value));

    impl->engine.setParameters (impl->parameters);
    impl->engine.prepare (sampleRate, maxBlockSize, numChannels);
}

RenderEngine::~RenderEngine() = default;

int RenderEngine::getLatencySamples() const
{
    return impl->engine.getLatencySamples();
}

void RenderEngine::process (float* const* channels, int numSamples, float* const* harmonic, float* const* ketra)
{
    impl->engine.setParameters (impl->parameters);
    impl->engine.process (channels, impl->numChannels, numSamples, StemOutputs { harmonic, ketra });
}
} // namespace vk

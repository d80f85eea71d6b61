#include "renderer/StreamRenderer.h"

#include "renderer/RenderEngine.h"

#include <algorithm>
#include <future>
#include <memory>
#include <random>
#include <thread>

namespace vk
{
namespace
{
constexpr int maxRandomBlock = 4096;

// One engine over one channel of one job, with the block pattern a host would feed it.
struct Lane
{
    std::unique_ptr<RenderEngine> engine;
    int channel = 0;
    std::vector<float> buffer;
    std::vector<float> harmonic, ketra; // empty unless the job wants its parts
    std::mt19937 rng;
    int blockLeft = 0; // a block cut by the chunk's end continues in the next chunk

    void process (const std::vector<std::vector<float>>& input, int numFrames, const StreamRenderer::Settings& s)
    {
        std::copy_n (input[(size_t) channel].data(), numFrames, buffer.data());
        std::uniform_int_distribution<int> randomLength (1, maxRandomBlock);
        for (int pos = 0; pos < numFrames;)
        {
            if (blockLeft == 0)
                blockLeft = s.randomBlocksSeed ? randomLength (rng) : s.blockSize;
            const int n = std::min (blockLeft, numFrames - pos);
            float* data = buffer.data() + pos;
            float* h = harmonic.empty() ? nullptr : harmonic.data() + pos;
            float* k = ketra.empty() ? nullptr : ketra.data() + pos;
            engine->process (&data, n, h != nullptr ? &h : nullptr, k != nullptr ? &k : nullptr);
            pos += n;
            blockLeft -= n;
        }
    }
};
} // namespace

std::string StreamRenderer::render (AudioSource& source, const std::vector<Job>& jobs, const Settings& settings,
                                    const Progress& progress)
{
    const int channels = source.getNumChannels();
    const int64_t length = source.getLength();
    const double rate = source.getSampleRate();
    const int maxBlock = settings.randomBlocksSeed ? maxRandomBlock : std::max (1, settings.blockSize);
    // Fixed blocks divide the chunk, so no block is ever cut in two.
    const int chunk = maxBlock * std::max (1, 32768 / maxBlock);

    std::vector<Lane> lanes;
    for (const auto& job : jobs)
        for (int c = 0; c < channels; ++c)
        {
            Lane lane;
            lane.engine = std::make_unique<RenderEngine> (rate, 1, maxBlock, job.parameters);
            lane.channel = c;
            lane.buffer.resize ((size_t) chunk);
            if (! job.harmonicSinks.empty() || ! job.ketraSinks.empty())
            {
                lane.harmonic.resize ((size_t) chunk);
                lane.ketra.resize ((size_t) chunk);
            }
            lane.rng.seed (settings.randomBlocksSeed.value_or (0));
            lanes.push_back (std::move (lane));
        }
    const int64_t latency = lanes.empty() ? 0 : lanes.front().engine->getLatencySamples();
    const int64_t total = length + latency;

    const int cores = settings.threads > 0 ? settings.threads : (int) std::max (1u, std::thread::hardware_concurrency());
    const int workers = std::max (1, std::min (cores, (int) lanes.size()));
    auto processLanes = [&] (const std::vector<std::vector<float>>& input, int n, int first)
    {
        for (size_t i = (size_t) first; i < lanes.size(); i += (size_t) workers)
            lanes[i].process (input, n, settings);
    };

    std::vector<std::vector<float>> input ((size_t) channels, std::vector<float> ((size_t) chunk));
    std::vector<float*> inputPointers;
    for (auto& ch : input)
        inputPointers.push_back (ch.data());
    std::vector<const float*> outputPointers ((size_t) channels);
    std::string error;

    double lastReported = -1.0;
    for (int64_t pos = 0; pos < total;)
    {
        const int n = (int) std::min<int64_t> (chunk, total - pos);
        const int fromSource = (int) std::clamp<int64_t> (length - pos, 0, n);
        if (fromSource > 0 && ! source.read (inputPointers.data(), fromSource, error))
            return error;
        for (auto& ch : input)
            std::fill (ch.begin() + fromSource, ch.begin() + n, 0.0f);

        std::vector<std::future<void>> running;
        for (int w = 1; w < workers; ++w)
            running.push_back (std::async (std::launch::async, processLanes, std::cref (input), n, w));
        processLanes (input, n, 0);
        for (auto& r : running)
            r.get();

        // Output frame pos + i belongs to input frame pos + i - latency.
        const int firstKept = (int) std::clamp<int64_t> (latency - pos, 0, n);
        const int kept = (int) std::clamp<int64_t> (length + latency - pos, 0, n) - firstKept;
        if (kept > 0)
            for (size_t j = 0; j < jobs.size(); ++j)
            {
                const std::pair<const std::vector<AudioSink*>*, std::vector<float> Lane::*> signals[] = {
                    { &jobs[j].sinks, &Lane::buffer }, { &jobs[j].harmonicSinks, &Lane::harmonic },
                    { &jobs[j].ketraSinks, &Lane::ketra }
                };
                for (const auto& [sinks, signal] : signals)
                {
                    if (sinks->empty())
                        continue;
                    for (int c = 0; c < channels; ++c)
                        outputPointers[(size_t) c] = (lanes[j * (size_t) channels + (size_t) c].*signal).data() + firstKept;
                    for (auto* sink : *sinks)
                        if (! sink->write (outputPointers.data(), kept, error))
                            return error;
                }
            }
        pos += n;

        const double done = (double) pos / (double) total;
        if (progress && done - lastReported >= 0.01)
        {
            progress (done);
            lastReported = done;
        }
    }
    if (progress && lastReported < 1.0)
        progress (1.0);
    return {};
}
} // namespace vk

// Every stateful class of the signal path, in one table: prepared, fed loud noise, reset and fed
// new noise, it must give exactly the output of a freshly prepared instance fed the same new
// noise. A memory that reset forgets (a ring, a filter state, a history, a glide) shows here.

#include "dsp/CrossoverSplitter.h"
#include "dsp/Delay.h"
#include "dsp/OverlapAdd.h"
#include "engine/VornKetraEngine.h"
#include "separation/KetraProcessor.h"
#include "separation/tracker/PartialTracker.h"
#include "tests/common/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vk;

namespace
{
constexpr float sampleRate = 44100.0f;
constexpr int fftSize = 2048;
constexpr int blockSize = 300; // not a divisor of the hop: frames complete mid-block

// One instance under test, driven block by block on one channel.
struct Subject
{
    virtual ~Subject() = default;
    virtual void process (std::vector<float>* block) = 0;
    virtual void reset() = 0;
};

struct FrameEngineSubject : Subject
{
    // ketraSetup is null for the bare frame engine.
    explicit FrameEngineSubject (std::function<void (KetraProcessor&)> ketraSetup)
    {
        if (ketraSetup)
        {
            ketraSetup (ketra);
            ketra.prepare ({ sampleRate, fftSize, 4, fftSize });
            engine.addProcessor (&ketra);
        }
        engine.prepare ({ sampleRate, fftSize, 4, blockSize });
    }

    void process (std::vector<float>* block) override
    {
        engine.feed (*block);
        engine.flushOutSamples (engine.getOutSamples (*block));
    }

    void reset() override
    {
        engine.reset();
        ketra.reset();
    }

    OverlapAdd engine;
    KetraProcessor ketra;
};

// Classic's tracker on its own: each block's magnitudes are one frame (blocks of 300 values are
// the bins of a 598-point frame); the output is the ketra envelope plus twice the harmonic one,
// so that the detection, the track history, the islands' history and the smoothing all show.
struct TrackerSubject : Subject
{
    TrackerSubject()
    {
        tracker.setThreshold (-80.0f);
        tracker.prepare ({ sampleRate, 2 * blockSize - 2, 4, blockSize });
    }
    void process (std::vector<float>* block) override
    {
        for (auto& x : *block)
            x = std::abs (x);
        tracker.setData (*block);
        tracker.detectPartials();
        tracker.filterPartials();
        tracker.extractKetraEnvelope();
        tracker.getKetraEnvelope (&ketra);
        tracker.denormData (&ketra);
        tracker.getHarmonicEnvelope (&harmonic);
        tracker.denormData (&harmonic);
        for (size_t i = 0; i < block->size(); ++i)
            (*block)[i] = ketra[i] + 2.0f * harmonic[i];
    }
    void reset() override { tracker.reset(); }

    PartialTracker tracker;
    std::vector<float> ketra, harmonic;
};

struct SplitterSubject : Subject
{
    void process (std::vector<float>* block) override
    {
        // Both bands matter: the sum of low and twice high keeps each band's state visible.
        for (auto& x : *block)
        {
            float low, high;
            splitter.split (x, &low, &high);
            x = low + 2.0f * high;
        }
    }
    void reset() override { splitter.reset(); }

    CrossoverSplitter splitter { 700.0f, sampleRate };
};

struct DelaySubject : Subject
{
    DelaySubject()
    {
        delay.prepare (4096);
        delay.setDelay (1234.0f);
        delay.reset();
    }
    void process (std::vector<float>* block) override { delay.processSamples (*block); }
    void reset() override { delay.reset(); }

    Delay delay { 0.0f };
};

struct EngineSubject : Subject
{
    explicit EngineSubject (const EngineParameters& parameters)
    {
        engine.setParameters (parameters);
        engine.prepare (sampleRate, blockSize, 1);
    }
    void process (std::vector<float>* block) override
    {
        float* channels[] = { block->data() };
        engine.process (channels, 1, (int) block->size());
    }
    void reset() override { engine.reset(); }

    VornKetraEngine engine;
};

EngineParameters engineSettings (SeparationMode mode, bool softMasks)
{
    EngineParameters p;
    p.separationMode = mode;
    p.smartResynth = softMasks;
    p.threshold = -80.0f;
    p.harmoKetraMix = -35.0f;
    p.wetFreq = 400.0f;
    p.wetGain = -3.0f;
    return p;
}

std::vector<float> run (Subject& subject, const std::vector<float>& input)
{
    std::vector<float> out;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        std::vector<float> block (input.begin() + (long) start,
                                  input.begin() + (long) std::min (input.size(), start + blockSize));
        subject.process (&block);
        out.insert (out.end(), block.begin(), block.end());
    }
    return out;
}

struct Case
{
    std::string name;
    std::function<std::unique_ptr<Subject>()> make;
};

std::vector<Case> cases()
{
    using Ketra = std::function<void (KetraProcessor&)>;
    auto frameEngine = [] (Ketra setup) { return [setup] { return std::make_unique<FrameEngineSubject> (setup); }; };
    return {
        { "frame engine", frameEngine (nullptr) },
        { "classic, hard masks", frameEngine ([] (KetraProcessor& k) { k.setMix (0.4f); k.setThreshold (-80.0f); }) },
        { "classic, soft masks", frameEngine ([] (KetraProcessor& k) { k.setMix (-0.6f); k.setUseSoftMasks (true); }) },
        { "refined", frameEngine ([] (KetraProcessor& k) { k.setSeparationMode (SeparationMode::refined); k.setMix (0.5f); }) },
        { "partial tracker", [] { return std::make_unique<TrackerSubject>(); } },
        { "crossover", [] { return std::make_unique<SplitterSubject>(); } },
        { "delay", [] { return std::make_unique<DelaySubject>(); } },
        { "engine, classic soft", [] { return std::make_unique<EngineSubject> (engineSettings (SeparationMode::classic, true)); } },
        { "engine, refined", [] { return std::make_unique<EngineSubject> (engineSettings (SeparationMode::refined, false)); } },
    };
}
} // namespace

TEST (StatefulReset, ResetInstanceMatchesAFreshOne)
{
    const auto loud = vktest::whiteNoise (6 * fftSize + 77, 1, 0.9f);
    const auto material = vktest::whiteNoise (6 * fftSize, 2, 0.3f);

    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        auto used = c.make();
        const auto before = run (*used, loud);
        used->reset();
        const auto afterReset = run (*used, material);

        auto fresh = c.make();
        const auto expected = run (*fresh, material);

        // The fixture must exercise the state: the output of the loud stream is not silence.
        float loudest = 0.0f;
        for (float v : before)
            loudest = std::max (loudest, std::abs (v));
        EXPECT_GT (loudest, 0.01f);

        // Every case is checked, so that one fault doesn't hide another.
        const auto mismatch = std::mismatch (afterReset.begin(), afterReset.end(), expected.begin(), expected.end());
        EXPECT_TRUE (mismatch.first == afterReset.end() && mismatch.second == expected.end())
            << "first difference at sample " << (mismatch.first - afterReset.begin());
    }
}

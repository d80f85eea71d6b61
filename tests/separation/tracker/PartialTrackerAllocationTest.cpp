// Partial tracker: once constructed (or reset with a size), a frame allocates nothing,
// however much the number of peaks varies.

#include "separation/tracker/TrackerTestSupport.h"

#include "tests/common/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>
#include <vector>

using namespace vk;

TEST (PartialTracker, FramesAllocateNothing)
{
    constexpr float sampleRate = 44100.0f;
    constexpr int fftSize = 2048;
    vktest::FrameSynth synth (fftSize, 4);
    const int hop = synth.getHop();

    // Segments with very different peak counts: silence, tones, full-scale white noise
    // (where the -120 dB threshold lets every peak through), tones in noise.
    struct Segment { int frames; std::vector<vktest::Tone> tones; double noise; uint32_t seed; };
    const std::vector<vktest::Tone> chord { { 220.0, 0.3, 5.0, 0.01 }, { 440.0, 0.2 }, { 1250.0, 0.1, 4.0, 0.02 }, { 5000.0, 0.05 } };
    const Segment segments[] = {
        { 8, {}, 0.0, 1 },  { 16, chord, 0.0, 2 }, { 24, {}, 1.0, 3 },   { 8, {}, 0.0, 4 },
        { 16, chord, 0.01, 5 }, { 8, {}, 0.0, 6 }, { 24, {}, 0.5, 7 },   { 16, chord, 0.0, 8 },
    };

    std::vector<std::vector<float>> allMagns, allPhases;
    for (const auto& s : segments)
    {
        const auto signal = vktest::renderSignal (s.tones, s.noise, s.seed, fftSize + s.frames * hop, sampleRate);
        for (int f = 0; f < s.frames; ++f)
        {
            allMagns.emplace_back();
            allPhases.emplace_back();
            synth.analyse (signal.data() + f * hop, &allMagns.back(), &allPhases.back());
        }
    }

    PartialTracker tracker;

    tracker.prepare ({ sampleRate, fftSize, 4, fftSize });
    tracker.setThreshold (-120.0f);
    std::vector<float> ketra ((size_t) fftSize / 2 + 1), harmonic ((size_t) fftSize / 2 + 1);
    std::vector<long> perFrame (allMagns.size(), 0);
    std::vector<size_t> partialCounts (allMagns.size(), 0);
    std::vector<Partial> out;
    out.reserve (4096);
    size_t mostTracked = 0;
    long resetAllocations = 0;

    // The second pass follows a reset(), as when playback restarts at the same rate.
    std::vector<long> afterReset (allMagns.size(), 0);
    for (auto* counts : { &perFrame, &afterReset })
    {
        if (counts == &afterReset)
            resetAllocations = vktest::countAllocationsOf ([&] { tracker.reset(); });

        for (size_t f = 0; f < allMagns.size(); ++f)
        {
            (*counts)[f] = vktest::countAllocationsOf ([&]
            {
                vktest::runFrame (tracker, allMagns[f], &ketra, &harmonic);
            });

            out = tracker.getPartials();
            partialCounts[f] = out.size();
            mostTracked = std::max (mostTracked, tracker.getAssociation().getHistoryEntry (0).size());
        }
    }
    EXPECT_EQ (resetAllocations, 0) << "reset() allocated";

    // The constructor has built the filter banks and the island history's storage: not even
    // the first frames allocate.
    for (size_t f = 0; f < perFrame.size(); ++f)
    {
        EXPECT_EQ (perFrame[f], 0) << "frame " << f << " (" << partialCounts[f] << " partials)";
        EXPECT_EQ (afterReset[f], 0) << "frame " << f << " after reset";
    }

    // The stream really did vary: next to none in silence (where the reverse A-weighting
    // leaves a faint bump at its 1 kHz start bin), hundreds in white noise.
    size_t most = 0;
    for (size_t c : partialCounts)
        most = std::max (most, c);
    EXPECT_LE (partialCounts[7], 1u);
    EXPECT_GT (most, 100u);
    std::cout << "most partials in one frame: " << most << " output, " << mostTracked << " tracked; "
              << sizeof (Partial) << " bytes each" << std::endl;
}

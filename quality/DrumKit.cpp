#include "quality/DrumKit.h"

#include "quality/SeededRandom.h"
#include "renderer/AudioFileIO.h"

#include <algorithm>
#include <cmath>

namespace vk
{
const std::vector<DrumKit::Layout>& DrumKit::layouts()
{
    static const std::vector<Layout> kits {
        { "GMRockKit",
          { { "HatClosed-Softest.wav", "HatClosed-Soft.wav", "HatClosed-Med.wav", "HatClosed-Hard.wav", "HatClosed-Hardest.wav" },
            { "HatOpen-Soft.wav", "HatOpen-Med.wav", "HatOpen-Hard.wav" },
            { "Snare-Softest.wav", "Snare-Soft.wav", "Snare-Med.wav", "Snare-Hard.wav", "Snare-Hardest.wav" },
            { "Crash-Soft.wav", "Ride-Med.wav", "Crash-Med.wav", "Crash-Hard.wav" } } },
        { "ColomboAcousticDrumkit",
          { { "hihat-closed-1.flac", "hihat-closed-4.flac", "hihat-closed-6.flac" },
            { "hihat-semi-open-1.flac", "hihat-semi-open-2.flac", "hihat-open-1.flac", "hihat-open-4.flac", "hihat-open-5.flac" },
            { "snare-opaque-normal-mic-normal_shot2.flac", "snare-opaque-normal-mic-normal_shot3.flac",
              "snare-opaque-2mics_normal-shot1.flac", "snare-opaque-normal-mic-rimshot2.flac",
              "snare-opaque-normal-mic-rimshot6.flac" },
            { "crash16i__ride2.flac", "crash20i__ride4.flac", "crash16i__crash1.flac", "crash20i__crash.flac" } } },
    };
    return kits;
}

bool DrumKit::load (const std::string& drumKitsDir, const std::string& folder, std::string& error)
{
    const auto layout = std::find_if (layouts().begin(), layouts().end(), [&] (const Layout& l) { return l.folder == folder; });
    if (layout == layouts().end())
    {
        error = "no drum kit '" + folder + "'";
        return false;
    }
    for (int i = 0; i < 4; ++i)
    {
        samples[i].clear();
        for (const auto& name : layout->files[i])
        {
            const auto file = juce::File (drumKitsDir).getChildFile (folder).getChildFile (name);
            AudioFileIO::Audio audio;
            if (! file.existsAsFile())
            {
                error = "no drum sample '" + file.getFullPathName().toStdString()
                      + "' (Debian's hydrogen-data and hydrogen-drumkits: bash scripts/setup.sh)";
                return false;
            }
            if (! AudioFileIO::read (file, audio, error))
                return false;
            rate = audio.sampleRate;
            const int n = audio.samples.getNumSamples(), channels = audio.samples.getNumChannels();
            std::vector<float> mono ((size_t) n, 0.0f);
            for (int c = 0; c < channels; ++c)
                for (int j = 0; j < n; ++j)
                    mono[(size_t) j] += audio.samples.getSample (c, j) / (float) channels;
            samples[i].push_back (std::move (mono));
        }
    }
    return true;
}

void DrumKit::hit (std::vector<float>& out, double seconds, Instrument instrument, double velocity, double choice) const
{
    const auto& set = samples[(int) instrument];
    if (set.empty() || seconds < 0.0)
        return;
    // Louder hits take the harder samples; choice spreads hits of one velocity over neighbours.
    const double position = std::clamp (velocity * (double) set.size() + (choice - 0.5), 0.0, (double) set.size() - 1.0);
    const auto& sample = set[(size_t) std::lround (position)];
    const auto gain = (float) std::pow (velocity, 1.5);
    const auto first = (size_t) std::lround (seconds * rate);
    for (size_t j = 0; j < sample.size() && first + j < out.size(); ++j)
        out[first + j] += gain * sample[j];
}

std::vector<float> DrumKit::pattern (int length, uint64_t seed, double tempoBpm) const
{
    std::vector<float> out ((size_t) std::max (0, length), 0.0f);
    SeededRandom random (seed);
    const double step = 60.0 / tempoBpm / 4.0; // a sixteenth note
    const double start = random.uniform (0.02, 0.1);
    auto jitter = [&] { return random.uniform (-0.004, 0.004); };
    auto play = [&] (int s, Instrument instrument, double velocity)
    {
        const double v = std::clamp (velocity + random.uniform (-0.08, 0.08), 0.1, 1.0);
        hit (out, start + s * step + jitter(), instrument, v, random.uniform());
    };
    const int steps = (int) std::ceil ((length / rate - start) / step);
    for (int s = 0; s < steps; ++s)
    {
        const int inBar = s % 16;
        if (inBar == 0 && (s == 0 || random.uniform() < 0.35))
            play (s, Instrument::cymbal, 0.85);
        if (inBar == 14 && random.uniform() < 0.3)
            play (s, Instrument::openHat, 0.7);
        else if (inBar % 2 == 0)
            play (s, Instrument::closedHat, inBar % 4 == 0 ? 0.85 : 0.6);
        else if (random.uniform() < 0.25)
            play (s, Instrument::closedHat, 0.4);
        if (inBar == 4 || inBar == 12)
            play (s, Instrument::snare, 0.95);
        else if (inBar % 2 == 1 && random.uniform() < 0.12)
            play (s, Instrument::snare, 0.25);
    }
    return out;
}
} // namespace vk

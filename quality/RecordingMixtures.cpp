#include "quality/RecordingMixtures.h"

#include "renderer/AudioFileIO.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
// splitmix64: one well-mixed number per (seed, pair), the same on every machine.
uint64_t mix (uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

void fadeEdges (std::vector<float>& x, int ramp)
{
    const int n = (int) x.size();
    ramp = std::min (ramp, n / 2);
    for (int i = 0; i < ramp; ++i)
    {
        const auto g = (float) i / (float) ramp;
        x[(size_t) i] *= g;
        x[(size_t) (n - 1 - i)] *= g;
    }
}

std::string shortName (const std::string& file)
{
    // "cello-phrase-excerpt.wav" -> "cello"
    return file.substr (0, file.find ('-'));
}
} // namespace

const std::vector<std::string>& RecordingMixtures::pitchedFiles()
{
    static const std::vector<std::string> files { "cello-phrase-excerpt.wav", "trumpet-A4-excerpt.wav",
                                                  "singing-female-phrase.wav" };
    return files;
}

const std::vector<std::string>& RecordingMixtures::noiseFiles()
{
    static const std::vector<std::string> files { "ocean-excerpt.wav", "rain-excerpt.wav" };
    return files;
}

std::string RecordingMixtures::defaultDirectory()
{
    return VK_RECORDINGS_DIR;
}

bool RecordingMixtures::load (const std::string& dir, std::string& error)
{
    auto readAll = [&] (const std::vector<std::string>& files, std::vector<Excerpt>& into)
    {
        into.clear();
        for (const auto& file : files)
        {
            AudioFileIO::Audio audio;
            if (! AudioFileIO::read (juce::File (dir).getChildFile (file), audio, error))
                return false;
            const auto* x = audio.samples.getReadPointer (0);
            into.push_back ({ shortName (file), audio.sampleRate, { x, x + audio.samples.getNumSamples() } });
        }
        return true;
    };
    return readAll (pitchedFiles(), pitchedExcerpts) && readAll (noiseFiles(), noiseExcerpts);
}

MixtureGenerator::Mixture RecordingMixtures::generate (int pitchedIndex, int noiseIndex, float hnrDB,
                                                       float peakDBFS, uint32_t seed) const
{
    const auto& p = pitchedExcerpts.at ((size_t) pitchedIndex);
    const auto& q = noiseExcerpts.at ((size_t) noiseIndex);
    const size_t length = std::min (p.samples.size(), q.samples.size());
    const size_t spare = q.samples.size() - length;
    const uint64_t draw = mix (((uint64_t) seed << 16) ^ ((uint64_t) pitchedIndex << 8) ^ (uint64_t) noiseIndex);
    const size_t offset = spare > 0 ? (size_t) (draw % (spare + 1)) : 0;

    MixtureGenerator::Mixture m;
    m.name = p.name + " + " + q.name;
    m.sampleRate = p.sampleRate;
    m.hnrDB = hnrDB;
    m.harmonic.assign (p.samples.begin(), p.samples.begin() + (std::ptrdiff_t) length);
    m.noise.assign (q.samples.begin() + (std::ptrdiff_t) offset, q.samples.begin() + (std::ptrdiff_t) (offset + length));
    const int ramp = (int) (0.01 * m.sampleRate);
    fadeEdges (m.harmonic, ramp);
    fadeEdges (m.noise, ramp);

    const double eh = MixtureGenerator::energy (m.harmonic), en = MixtureGenerator::energy (m.noise);
    const auto noiseGain = en > 0.0 ? (float) std::sqrt (eh / en * std::pow (10.0, -hnrDB / 10.0)) : 0.0f;
    for (auto& v : m.noise)
        v *= noiseGain;

    m.mixture.resize (length);
    float peak = 0.0f;
    for (size_t i = 0; i < length; ++i)
    {
        m.mixture[i] = m.harmonic[i] + m.noise[i];
        peak = std::max (peak, std::abs (m.mixture[i]));
    }
    const auto g = peak > 0.0f ? (float) (std::pow (10.0, peakDBFS / 20.0) / peak) : 1.0f;
    for (auto* x : { &m.harmonic, &m.noise, &m.mixture })
        for (auto& v : *x)
            v *= g;
    return m;
}
} // namespace vk

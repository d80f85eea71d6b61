#include "quality/Corpus.h"

#include "quality/SeededRandom.h"
#include "quality/SyntheticSources.h"
#include "renderer/AudioFileIO.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
using Half = Corpus::Half;
using Category = Corpus::Category;
using Origin = Corpus::Origin;

constexpr auto dev = Half::development;
constexpr auto held = Half::heldOut;

// FNV-1a: a key per name that is the same on every machine (std::hash is not).
uint64_t keyOf (const std::string& text)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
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
} // namespace

// clang-format off
const std::vector<Corpus::Source>& Corpus::sources()
{
    // The one place that decides which half a source is in. The held-out recordings (organ,
    // speech, vibraphone) and the late part of the rain recording were never used for tuning;
    // synthetic sources differ between the halves in seed and parameter, the drum kits are
    // different kits. Parameters: chords, the lowest MIDI note; vibrato, its rate in Hz; glides,
    // their length in s; broadband, the tilt in dB per octave; low swell, the low-pass cutoff in
    // Hz; impulsive, clicks per second; drums, the tempo in beats per minute.
    static const std::vector<Source> table {
        // Harmonic sources.
        { "cello",           Category::sustained, dev,  Origin::recording, "cello-phrase-excerpt.wav",   0, 0.0,  "bowed cello phrase" },
        { "trumpet",         Category::sustained, dev,  Origin::recording, "trumpet-A4-excerpt.wav",     0, 0.0,  "trumpet note, A4" },
        { "singing",         Category::voice,     dev,  Origin::recording, "singing-female-phrase.wav",  0, 0.0,  "sung phrase, female voice" },
        { "piano",           Category::struck,    dev,  Origin::recording, "piano-excerpt.wav",          0, 0.0,  "piano phrase" },
        { "chords-a",        Category::chords,    dev,  Origin::synthetic, "",                         101, 48.0, "chords from C3 up" },
        { "vibrato-a",       Category::vibrato,   dev,  Origin::synthetic, "",                         103, 5.5,  "melody with 5.5 Hz vibrato" },
        { "glides-a",        Category::glides,    dev,  Origin::synthetic, "",                         105, 0.15, "legato line, 150 ms glides" },
        { "organ",           Category::sustained, held, Origin::recording, "organ-C3-excerpt.wav",       0, 0.0,  "organ note, C3" },
        { "speech",          Category::voice,     held, Origin::recording, "speech-female-excerpt.wav",  0, 0.0,  "spoken phrase, female voice" },
        { "vibraphone",      Category::struck,    held, Origin::recording, "vibraphone-C6-excerpt.wav",  0, 0.0,  "vibraphone note, C6" },
        { "chords-b",        Category::chords,    held, Origin::synthetic, "",                         202, 55.0, "chords from G3 up" },
        { "vibrato-b",       Category::vibrato,   held, Origin::synthetic, "",                         204, 4.7,  "melody with 4.7 Hz vibrato" },
        { "glides-b",        Category::glides,    held, Origin::synthetic, "",                         206, 0.3,  "legato line, 300 ms glides" },
        // Noise sources.
        { "ocean",           Category::environment, dev,  Origin::recording, "ocean-excerpt.wav",        0, 0.0,   "ocean waves" },
        { "white",           Category::broadband,   dev,  Origin::synthetic, "",                       111, 0.0,   "white noise" },
        { "brown",           Category::broadband,   dev,  Origin::synthetic, "",                       113, -6.0,  "brown noise, -6 dB per octave" },
        { "wind-a",          Category::lowSwell,    dev,  Origin::synthetic, "",                       115, 400.0, "swelling low noise around 400 Hz" },
        { "crackle-a",       Category::impulsive,   dev,  Origin::synthetic, "",                       117, 6.0,   "hiss, crackle and 6 clicks a second" },
        { "drums-gmrock",    Category::percussive,  dev,  Origin::drumKit,   "GMRockKit",              119, 112.0, "hats, snare and cymbals of GMRockKit at 112 BPM" },
        { "rain",            Category::environment, held, Origin::recording, "rain-late-excerpt.wav",    0, 0.0,   "rain" },
        { "pink",            Category::broadband,   held, Origin::synthetic, "",                       212, -3.0,  "pink noise, -3 dB per octave" },
        { "wind-b",          Category::lowSwell,    held, Origin::synthetic, "",                       214, 250.0, "swelling low noise around 250 Hz" },
        { "crackle-b",       Category::impulsive,   held, Origin::synthetic, "",                       216, 12.0,  "hiss, crackle and 12 clicks a second" },
        { "drums-colombo",   Category::percussive,  held, Origin::drumKit,   "ColomboAcousticDrumkit", 218, 96.0,  "hats, snare and cymbals of the Colombo kit at 96 BPM" },
    };
    return table;
}
// clang-format on

const Corpus::Source* Corpus::find (const std::string& id)
{
    for (const auto& s : sources())
        if (s.id == id)
            return &s;
    return nullptr;
}

bool Corpus::isNoise (Category category)
{
    return (int) category >= (int) Category::environment;
}

std::string Corpus::categoryName (Category category)
{
    switch (category)
    {
        case Category::sustained: return "sustained";
        case Category::voice: return "voice";
        case Category::struck: return "struck";
        case Category::chords: return "chords";
        case Category::vibrato: return "vibrato";
        case Category::glides: return "glides";
        case Category::environment: return "environment";
        case Category::broadband: return "broadband";
        case Category::lowSwell: return "low swell";
        case Category::impulsive: return "impulsive";
        case Category::percussive: return "percussive";
    }
    return {};
}

std::string Corpus::halfName (Half half)
{
    return half == Half::development ? "development" : "held-out";
}

std::string Corpus::originName (Origin origin)
{
    switch (origin)
    {
        case Origin::recording: return "recording";
        case Origin::synthetic: return "synthetic";
        case Origin::drumKit: return "drum samples";
    }
    return {};
}

std::vector<Corpus::Category> Corpus::harmonicCategories()
{
    return { Category::sustained, Category::voice, Category::struck, Category::chords, Category::vibrato, Category::glides };
}

std::vector<Corpus::Category> Corpus::noiseCategories()
{
    return { Category::environment, Category::broadband, Category::lowSwell, Category::impulsive, Category::percussive };
}

std::vector<Corpus::Pair> Corpus::pairs (Half half)
{
    std::vector<Pair> result;
    for (const auto& h : sources())
        if (h.half == half && ! h.isNoise())
            for (const auto& n : sources())
                if (n.half == half && n.isNoise())
                    result.push_back ({ &h, &n });
    return result;
}

Corpus::Paths Corpus::defaultPaths()
{
    return { VK_RECORDINGS_DIR, DrumKit::defaultDirectory() };
}

bool Corpus::load (const Paths& paths, std::string& error)
{
    recordings.clear();
    kits.clear();
    for (const auto& s : sources())
    {
        if (s.origin == Origin::recording)
        {
            AudioFileIO::Audio audio;
            if (! AudioFileIO::read (juce::File (paths.recordings).getChildFile (s.file), audio, error))
                return false;
            if (audio.sampleRate != sampleRate)
            {
                error = s.file + ": expected " + std::to_string ((int) sampleRate) + " Hz";
                return false;
            }
            const auto* x = audio.samples.getReadPointer (0);
            recordings[s.file] = { x, x + audio.samples.getNumSamples() };
        }
        else if (s.origin == Origin::drumKit)
        {
            DrumKit kit;
            if (! kit.load (paths.drumKits, s.file, error))
                return false;
            if (kit.sampleRate() != sampleRate)
            {
                error = s.file + ": expected " + std::to_string ((int) sampleRate) + " Hz";
                return false;
            }
            kits[s.file] = std::move (kit);
        }
    }
    return true;
}

std::vector<float> Corpus::signalOf (const Source& s, int length, uint64_t key) const
{
    const uint64_t seed = SeededRandom::mix (key ^ ((uint64_t) s.seed << 20));
    switch (s.category)
    {
        case Category::chords: return SyntheticSources::chords (length, sampleRate, seed, s.parameter);
        case Category::vibrato: return SyntheticSources::vibrato (length, sampleRate, seed, s.parameter);
        case Category::glides: return SyntheticSources::glides (length, sampleRate, seed, s.parameter);
        case Category::broadband: return SyntheticSources::broadband (length, sampleRate, seed, s.parameter);
        case Category::lowSwell: return SyntheticSources::lowSwell (length, sampleRate, seed, s.parameter);
        case Category::impulsive: return SyntheticSources::impulsive (length, sampleRate, seed, s.parameter);
        case Category::percussive: return kits.at (s.file).pattern (length, seed, s.parameter);
        default: return std::vector<float> ((size_t) length, 0.0f);
    }
}

MixtureGenerator::Mixture Corpus::mixture (const Pair& pair, float hnrDB, float peakDBFS, uint32_t seed) const
{
    const auto& h = *pair.harmonic;
    const auto& q = *pair.noise;
    // One key per run seed and pair: the same material at every ratio and level.
    const uint64_t key = SeededRandom::mix (((uint64_t) seed << 32) ^ keyOf (h.id) ^ (keyOf (q.id) << 1));

    MixtureGenerator::Mixture m;
    m.name = pair.name();
    m.sampleRate = sampleRate;
    m.hnrDB = hnrDB;
    if (h.origin == Origin::recording)
        m.harmonic = recordings.at (h.file);
    else
        m.harmonic = signalOf (h, (int) std::lround (syntheticSeconds * sampleRate),
                              SeededRandom::mix (((uint64_t) seed << 32) ^ keyOf (h.id)));

    size_t length = m.harmonic.size();
    if (q.origin == Origin::recording)
    {
        const auto& noise = recordings.at (q.file);
        length = std::min (length, noise.size());
        const size_t offset = (size_t) (key % (noise.size() - length + 1));
        m.noise.assign (noise.begin() + (std::ptrdiff_t) offset, noise.begin() + (std::ptrdiff_t) (offset + length));
    }
    else
        m.noise = signalOf (q, (int) length, key);
    m.harmonic.resize (length);

    const int ramp = (int) (0.01 * sampleRate);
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

#pragma once

#include "quality/SeededRandom.h"

#include <cstdint>
#include <vector>

namespace vk
{
// Seeded synthetic sources for the quality corpus: harmonic material (chords, vibrato, glides)
// and noise (broadband with a spectral tilt, low noise that swells like wind, hiss with clicks and
// crackle). Each takes the length in samples, a seed and one parameter that tells the corpus's
// development and held-out variants apart; the level is arbitrary (the corpus scales the parts).
namespace SyntheticSources
{
// Chords of three or four notes from a major or minor scale, 0.6-0.9 s each, every note a
// harmonic tone with gently falling partials; lowestMidiNote sets the register.
std::vector<float> chords (int length, double sampleRate, uint64_t seed, double lowestMidiNote);

// A melody of sung-like notes (0.4-0.8 s) with vibrato of vibratoHz and 20-60 cents depth.
std::vector<float> vibrato (int length, double sampleRate, uint64_t seed, double vibratoHz);

// A legato line whose notes are joined by glides of glideSeconds (exponential in frequency).
std::vector<float> glides (int length, double sampleRate, uint64_t seed, double glideSeconds);

// Steady noise with a spectral tilt: 0 (white), -3 (pink) or -6 (brown) dB per octave, others
// rounded to the nearest of these; high-passed at 40 Hz so it is not mostly rumble.
std::vector<float> broadband (int length, double sampleRate, uint64_t seed, double tiltDBPerOctave);

// Wind-like noise: low-passed at a cutoff that wanders around cutoffHz, swelling and ebbing
// over seconds.
std::vector<float> lowSwell (int length, double sampleRate, uint64_t seed, double cutoffHz);

// Quiet high hiss with clicks (clicksPerSecond on average, 0.2-1 ms decays) and dense crackle.
std::vector<float> impulsive (int length, double sampleRate, uint64_t seed, double clicksPerSecond);
} // namespace SyntheticSources
} // namespace vk

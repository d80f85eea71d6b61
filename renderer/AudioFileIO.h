#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <string>

namespace vk
{
// Whole files in memory, for the tools and tests that keep their signals in memory anyway (the
// renderer itself streams). Built on InputFile and OutputFile, so the same checks apply. Every
// failure comes back as a one-line message; nothing throws.
namespace AudioFileIO
{
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 24;
    juce::String formatName; // "WAV file", "AIFF file", "RF64 file", "W64 file", "FLAC file", "Ogg file"
    // The exact libsndfile format; 0 lets formatName and bitsPerSample choose it (32 bits: float).
    int format = 0;
};

// Returns false and sets error for a missing, unreadable, damaged or unsupported file.
bool read (const juce::File& file, Audio& audio, std::string& error);

// An existing file is replaced only when overwrite is set.
bool write (const juce::File& file, const Audio& audio, bool overwrite, std::string& error);
} // namespace AudioFileIO
} // namespace vk

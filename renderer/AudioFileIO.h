#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>

namespace vk
{
// Reads and writes the renderer's audio files (WAV and AIFF). Every failure comes back as a
// one-line message; nothing throws.
class AudioFileIO
{
public:
    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        int bitsPerSample = 24;
        juce::String formatName; // "WAV file" or "AIFF file"
    };

    // Returns false and sets error for a missing, unreadable or unsupported file.
    static bool read (const juce::File& file, Audio& audio, std::string& error);

    // Writes in the named format; an existing file is replaced only when overwrite is set.
    static bool write (const juce::File& file, const Audio& audio, bool overwrite, std::string& error);

    // The format a file name asks for by its extension, or an empty string.
    static juce::String formatForExtension (const juce::File& file);
};
} // namespace vk

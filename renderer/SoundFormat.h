#pragma once

#include <string>

namespace vk
{
// libsndfile format codes as the renderer uses them: which containers it takes, which file
// names they go with, and what an output can keep of an input's format.
namespace SoundFormat
{
// True for the containers the renderer reads: WAV, RF64, W64, AIFF/AIFF-C, FLAC and Ogg.
bool isSupportedContainer (int format);

// True when the path's extension names the format's container (case-insensitive).
bool extensionMatches (const std::string& path, int format);

// The extensions a container goes with, for messages: ".wav", ".aif or .aiff", ...
std::string extensionsText (int format);

// The extension for new files (stems) in the format's container, with its dot.
std::string preferredExtension (int format);

// The format for an output of the input's format: the same container, sample format and
// bit depth when libsndfile can write them; otherwise the closest it can, and note says why.
int outputFormatFor (int inputFormat, int channels, int sampleRate, std::string& note);

// "WAV, 24-bit integer" and the like.
std::string describe (int format);

bool isFloat (int format);
} // namespace SoundFormat
} // namespace vk

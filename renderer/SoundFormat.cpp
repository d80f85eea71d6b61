#include "renderer/SoundFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace vk
{
namespace
{
int container (int format) { return format & SF_FORMAT_TYPEMASK; }
int encoding (int format) { return format & SF_FORMAT_SUBMASK; }

std::vector<std::string> extensionsOf (int format)
{
    switch (container (format))
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: return { ".wav" };
        case SF_FORMAT_RF64: return { ".wav", ".rf64" };
        case SF_FORMAT_W64: return { ".w64" };
        case SF_FORMAT_AIFF: return { ".aif", ".aiff", ".aifc" };
        case SF_FORMAT_FLAC: return { ".flac" };
        case SF_FORMAT_OGG: return { ".ogg", ".oga", ".opus" };
        default: return {};
    }
}

bool canWrite (int format, int channels, int sampleRate)
{
    SF_INFO info {};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check (&info) != 0;
}
} // namespace

bool SoundFormat::isSupportedContainer (int format)
{
    return ! extensionsOf (format).empty();
}

bool SoundFormat::extensionMatches (const std::string& path, int format)
{
    const auto dot = path.find_last_of ('.');
    const auto slash = path.find_last_of ('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr (dot);
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    const auto known = extensionsOf (format);
    return std::find (known.begin(), known.end(), ext) != known.end();
}

std::string SoundFormat::extensionsText (int format)
{
    const auto known = extensionsOf (format);
    std::string text;
    for (size_t i = 0; i < known.size(); ++i)
        text += (i == 0 ? "" : i + 1 == known.size() ? " or " : ", ") + known[i];
    return text;
}

std::string SoundFormat::preferredExtension (int format)
{
    if (container (format) == SF_FORMAT_AIFF)
        return ".aiff";
    const auto known = extensionsOf (format);
    return known.empty() ? std::string() : known.front();
}

int SoundFormat::outputFormatFor (int inputFormat, int channels, int sampleRate, std::string& note)
{
    note.clear();
    if (canWrite (inputFormat, channels, sampleRate))
        return inputFormat;

    // Compressed or exotic encodings: keep the container with the nearest plain encoding.
    const int keep = inputFormat & (SF_FORMAT_TYPEMASK | SF_FORMAT_ENDMASK);
    for (const int e : { isFloat (inputFormat) ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16 })
        if (canWrite (keep | e, channels, sampleRate))
        {
            note = "the output is " + describe (keep | e) + ": libsndfile can't write " + describe (inputFormat);
            return keep | e;
        }
    note = "libsndfile can't write " + describe (inputFormat);
    return 0;
}

bool SoundFormat::isFloat (int format)
{
    return encoding (format) == SF_FORMAT_FLOAT || encoding (format) == SF_FORMAT_DOUBLE;
}

std::string SoundFormat::describe (int format)
{
    SF_FORMAT_INFO major {}, minor {};
    major.format = container (format);
    minor.format = encoding (format);
    const bool hasMajor = sf_command (nullptr, SFC_GET_FORMAT_INFO, &major, sizeof (major)) == 0;
    const bool hasMinor = sf_command (nullptr, SFC_GET_FORMAT_INFO, &minor, sizeof (minor)) == 0;
    std::string name = hasMajor ? major.name : "unknown container";
    name = name.substr (0, name.find (" ("));
    return name + ", " + (hasMinor ? minor.name : "unknown encoding");
}
} // namespace vk

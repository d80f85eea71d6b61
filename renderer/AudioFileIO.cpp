#include "renderer/AudioFileIO.h"

#include "renderer/InputFile.h"
#include "renderer/OutputFile.h"

#include <sndfile.h>

namespace vk
{
namespace
{
struct Container
{
    int format;
    const char* name;
};
const Container containers[] = { { SF_FORMAT_WAV, "WAV file" },   { SF_FORMAT_WAVEX, "WAV file" },
                                 { SF_FORMAT_AIFF, "AIFF file" }, { SF_FORMAT_RF64, "RF64 file" },
                                 { SF_FORMAT_W64, "W64 file" },   { SF_FORMAT_FLAC, "FLAC file" },
                                 { SF_FORMAT_OGG, "Ogg file" } };

int bitsOf (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_DOUBLE: return 64;
        default: return 32;
    }
}

int formatOf (const AudioFileIO::Audio& audio)
{
    if (audio.format != 0)
        return audio.format;
    int container = 0;
    for (const auto& c : containers)
        if (audio.formatName == c.name && container == 0)
            container = c.format;
    if (container == SF_FORMAT_OGG)
        return container | SF_FORMAT_VORBIS;
    const int bits = audio.bitsPerSample;
    const int encoding = bits == 8 ? (container == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8)
                         : bits == 16 ? SF_FORMAT_PCM_16
                         : bits == 32 ? (container == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT)
                                      : SF_FORMAT_PCM_24;
    return container | encoding;
}
} // namespace

bool AudioFileIO::read (const juce::File& file, Audio& audio, std::string& error)
{
    std::string warning;
    auto in = InputFile::open (file.getFullPathName().toStdString(), false, error, warning);
    if (in == nullptr)
        return false;
    if (in->getLength() > std::numeric_limits<int>::max() / 2)
    {
        error = "'" + file.getFullPathName().toStdString() + "' is too long to hold in memory";
        return false;
    }
    audio.sampleRate = in->getSampleRate();
    audio.format = in->getFormat();
    audio.bitsPerSample = bitsOf (audio.format);
    audio.formatName = {};
    for (const auto& c : containers)
        if ((audio.format & SF_FORMAT_TYPEMASK) == c.format)
            audio.formatName = c.name;
    audio.samples.setSize (in->getNumChannels(), (int) in->getLength());
    return in->read (audio.samples.getArrayOfWritePointers(), audio.samples.getNumSamples(), error);
}

bool AudioFileIO::write (const juce::File& file, const Audio& audio, bool overwrite, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();
    if (file.exists() && ! overwrite)
    {
        error = "'" + path + "' exists; use --force to overwrite it";
        return false;
    }
    if (! file.getParentDirectory().createDirectory())
    {
        error = "cannot create the folder of '" + path + "'";
        return false;
    }
    auto out = OutputFile::create (path, formatOf (audio), audio.samples.getNumChannels(), (int) audio.sampleRate, error);
    return out != nullptr && out->write (audio.samples.getArrayOfReadPointers(), audio.samples.getNumSamples(), error)
           && out->finish (error) && out->commit (error);
}
} // namespace vk

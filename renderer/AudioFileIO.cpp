#include "renderer/AudioFileIO.h"

#include <memory>

namespace vk
{
namespace
{
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
    {
        manager.registerFormat (new juce::WavAudioFormat(), true);
        manager.registerFormat (new juce::AiffAudioFormat(), false);
    }
    return manager;
}

juce::AudioFormat* findFormat (const juce::String& name)
{
    auto& m = formats();
    for (int i = 0; i < m.getNumKnownFormats(); ++i)
        if (m.getKnownFormat (i)->getFormatName() == name)
            return m.getKnownFormat (i);
    return nullptr;
}
} // namespace

juce::String AudioFileIO::formatForExtension (const juce::File& file)
{
    if (auto* f = formats().findFormatForFileExtension (file.getFileExtension()))
        return f->getFormatName();
    return {};
}

bool AudioFileIO::read (const juce::File& file, Audio& audio, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();
    if (! file.existsAsFile())
    {
        error = "cannot open '" + path + "': no such file";
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read '" + path + "': not a WAV or AIFF file, or damaged";
        return false;
    }
    const int channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
    {
        error = "'" + path + "' has " + std::to_string (channels) + " channels; only mono and stereo are supported";
        return false;
    }
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() - 1000000)
    {
        error = "'" + path + "' is too long";
        return false;
    }
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
    {
        error = "'" + path + "' has an unsupported sample rate";
        return false;
    }

    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.formatName = reader->getFormatName();
    audio.samples.setSize (channels, (int) reader->lengthInSamples);
    if (! reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = "cannot read the samples of '" + path + "'";
        return false;
    }
    return true;
}

bool AudioFileIO::write (const juce::File& file, const Audio& audio, bool overwrite, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();
    auto* format = findFormat (audio.formatName);
    if (format == nullptr)
    {
        error = "cannot write format '" + audio.formatName.toStdString() + "'";
        return false;
    }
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

    // Write next to the target and move into place, so a failed render never leaves half a file.
    const auto temp = file.getSiblingFile ("." + file.getFileName() + ".partial");
    temp.deleteFile();
    {
        std::unique_ptr<juce::OutputStream> stream (temp.createOutputStream());
        if (stream == nullptr)
        {
            error = "cannot write '" + path + "'";
            return false;
        }
        int bits = audio.bitsPerSample;
        if (! format->getPossibleBitDepths().contains (bits))
            bits = 24;
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
            stream.get(), audio.sampleRate, (unsigned) audio.samples.getNumChannels(), bits, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write '" + path + "' in this format";
            temp.deleteFile();
            return false;
        }
        stream.release(); // the writer owns the stream now
        if (! writer->writeFromAudioSampleBuffer (audio.samples, 0, audio.samples.getNumSamples()))
        {
            error = "failed while writing '" + path + "'";
            writer.reset();
            temp.deleteFile();
            return false;
        }
    }
    if (! temp.moveFileTo (file))
    {
        error = "cannot move the result into '" + path + "'";
        temp.deleteFile();
        return false;
    }
    return true;
}
} // namespace vk

// The output keeps the input's container, sample format and bit depth: float stays float
// (unclipped, bit for bit the in-memory render), integers keep their depth.

#include "renderer/OfflineRenderer.h"
#include "tools/RendererProcess.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <random>

using namespace vk;

namespace
{
// One case. The name also gives the container's extension, and format is the libsndfile
// major-and-subtype code written to the input and expected back unchanged in the output.
struct Format
{
    const char* name;
    int format;
    int bits; // 0: float; for lossy formats only the format is checked
    bool lossy = false;
};

// Builds deterministic stereo noise from seed 9. Samples stay within ±0.4, except the first 200 of
// every 4000 frames, which are scaled by 4 to ±1.6. Float files keep these peaks above full scale,
// and integer files have to clip them.
juce::AudioBuffer<float> noise (int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> u (-0.4f, 0.4f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, u (rng) * (i % 4000 < 200 ? 4.0f : 1.0f)); // bursts up to +4 dBFS
    return b;
}

bool writeFile (const std::string& path, int format, const juce::AudioBuffer<float>& b, int rate)
{
    SF_INFO info {};
    info.format = format;
    info.channels = b.getNumChannels();
    info.samplerate = rate;
    SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    // With clipping on, libsndfile saturates the ±1.6 bursts at full scale when writing integer
    // files, so they do not wrap around.
    sf_command (f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<float> interleaved ((size_t) b.getNumSamples() * (size_t) b.getNumChannels());
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < b.getNumChannels(); ++c)
            interleaved[(size_t) (i * b.getNumChannels() + c)] = b.getSample (c, i);
    // Succeeds only when every frame was written and the file then closed without error.
    const bool ok = sf_writef_float (f, interleaved.data(), b.getNumSamples()) == b.getNumSamples();
    return sf_close (f) == 0 && ok;
}

// Reads the whole file as float and deinterleaves it into one channel per row. If the file cannot
// be opened, the buffer comes back empty and info holds whatever sf_open left in it.
juce::AudioBuffer<float> readFile (const std::string& path, SF_INFO& info)
{
    info = {};
    SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    std::vector<float> interleaved ((size_t) info.frames * (size_t) info.channels);
    sf_readf_float (f, interleaved.data(), info.frames);
    sf_close (f);
    juce::AudioBuffer<float> b (info.channels, (int) info.frames);
    for (int i = 0; i < (int) info.frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            b.setSample (c, i, interleaved[(size_t) (i * info.channels + c)]);
    return b;
}
} // namespace

TEST (FormatRoundTrip, ContainerSampleFormatAndDepthAreKept)
{
    const Format formats[] = {
        { "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0 },
        { "double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0 },
        { "int16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16 },
        { "int24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24 },
        { "int32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32 },
        { "float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0 },
        { "int16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16 },
        { "float-rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 0 },
        { "int24.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 24 },
        { "int16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16 },
        { "int24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24 },
        { "vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0, true },
    };
    vktest::TempFolder dir;
    const int rate = 44100;
    // Half a second of stereo at 44100 Hz, the same source for every format.
    const auto source = noise (2, rate / 2);

    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.name);
        const auto in = dir / f.name, out = dir / (std::string ("out-") + f.name);
        ASSERT_TRUE (writeFile (in, f.format, source, rate));
        const auto r = vktest::runRenderer ({ "--quiet", in, out });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        // Every format in the table must render without any warning.
        EXPECT_EQ (r.output.find ("warning"), std::string::npos) << r.output;

        SF_INFO inInfo {}, outInfo {};
        const auto input = readFile (in, inInfo);
        const auto output = readFile (out, outInfo);
        EXPECT_EQ (outInfo.format, inInfo.format);
        EXPECT_EQ (outInfo.channels, 2);
        EXPECT_EQ (outInfo.samplerate, rate);
        // A lossy output only has its format, channels, rate and frame count compared, since its
        // samples cannot match the render.
        if (f.lossy)
        {
            EXPECT_NEAR ((double) outInfo.frames, (double) inInfo.frames, 0.0);
            continue;
        }
        ASSERT_EQ (outInfo.frames, inInfo.frames);

        // The file path must give what the in-memory render of the same samples gives, up to
        // the output's quantisation.
        const auto expected = OfflineRenderer::render (input, rate, {});
        // One least step of full scale, for example 1/32768 for 16 bits; it is zero for float,
        // where the output must match exactly.
        const double step = f.bits == 0 ? 0.0 : 1.0 / std::pow (2.0, f.bits - 1);
        double maxError = 0.0;
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                // Integer outputs cannot hold values past ±1, so the reference is clipped to that
                // range before comparing; float references stay unclipped.
                const float e = f.bits == 0 ? expected.getSample (c, i) : juce::jlimit (-1.0f, 1.0f, expected.getSample (c, i));
                maxError = std::max (maxError, (double) std::abs (output.getSample (c, i) - e));
                peak = std::max (peak, std::abs (output.getSample (c, i)));
            }
        // libsndfile reads integers as x / 2^(bits-1) but writes x * (2^(bits-1) - 1): with
        // rounding, up to 1.5 steps; 32-bit integers read back as float carry float's precision.
        EXPECT_LE (maxError, f.bits == 0 ? 0.0 : std::max (step * 1.51, std::ldexp (1.0, -23)));
        // Only float outputs can show the bursts' peaks above full scale.
        if (f.bits == 0)
        {
            EXPECT_GT (peak, 1.2f); // nothing clipped
        }
    }
}

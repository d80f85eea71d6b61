// Runs the built vorn-ketra binary as a user would and checks its files and messages.

#include "engine/FactoryPresets.h"
#include "renderer/AudioFileIO.h"
#include "renderer/RenderOptions.h"
#include "tests/common/PassThroughReference.h"
#include "tools/RendererProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>

using namespace vk;

namespace
{
using vktest::runRenderer;

class RendererTest : public ::testing::Test
{
protected:
    vktest::TempFolder dir;

    std::string writeNoise (const std::string& name, int channels, double rate, double seconds, int bits = 32,
                            const juce::String& format = "WAV file")
    {
        AudioFileIO::Audio a;
        a.sampleRate = rate;
        a.bitsPerSample = bits;
        a.formatName = format;
        a.samples.setSize (channels, (int) (seconds * rate));
        std::mt19937 rng (17);
        std::uniform_real_distribution<float> u (-0.25f, 0.25f);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < a.samples.getNumSamples(); ++i)
                a.samples.setSample (c, i, u (rng));
        const auto f = dir / name;
        std::string error;
        EXPECT_TRUE (AudioFileIO::write (juce::File (f), a, true, error)) << error;
        return f;
    }

    static AudioFileIO::Audio read (const std::string& f)
    {
        AudioFileIO::Audio a;
        std::string error;
        EXPECT_TRUE (AudioFileIO::read (juce::File (f), a, error)) << error;
        return a;
    }

    // Null test of the output against the input through the pass-through path, in dB.
    static double nullResidualDB (const AudioFileIO::Audio& in, const AudioFileIO::Audio& out, float wetFreq)
    {
        const int fftSize = in.sampleRate < 60000 ? 2048 : 4096;
        double err = 0.0, ref = 0.0;
        for (int c = 0; c < in.samples.getNumChannels(); ++c)
        {
            std::vector<float> x (in.samples.getReadPointer (c), in.samples.getReadPointer (c) + in.samples.getNumSamples());
            // Aligned output: the reference with latency 0.
            const auto expected = vktest::passThrough (x, (float) in.sampleRate, fftSize, 0, wetFreq, SeparationMode::refined);
            for (size_t i = 0; i < x.size(); ++i)
            {
                const double d = out.samples.getSample (c, (int) i) - expected[i];
                err += d * d;
                ref += (double) expected[i] * expected[i];
            }
        }
        return 10.0 * std::log10 (err / ref);
    }
};
} // namespace

TEST_F (RendererTest, HelpAndVersion)
{
    const auto help = runRenderer ({ "--threshold", "99", "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_NE (help.output.find ("--allow-truncated"), std::string::npos) << help.output;
    const auto version = runRenderer ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output.rfind ("vorn-ketra ", 0), 0u) << version.output;
}

TEST_F (RendererTest, ListPresetsAndUnknownPreset)
{
    const auto list = runRenderer ({ "--list-presets" });
    EXPECT_EQ (list.exitCode, 0);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = list.output.find ('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back (list.output.substr (start, end - start));
    ASSERT_EQ (lines.size(), factoryPresets().size()) << list.output;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& preset = factoryPresets()[i];
        EXPECT_EQ (lines[i].rfind (std::string (preset.name) + "  ", 0), 0u) << lines[i];
        EXPECT_NE (lines[i].find (preset.description), std::string::npos) << lines[i];
    }

    const auto help = runRenderer ({ "--help" });
    EXPECT_NE (help.output.find ("--preset NAME"), std::string::npos);
    EXPECT_NE (help.output.find ("override"), std::string::npos);

    const auto unknown = runRenderer ({ "--preset", "Loud", "in.wav", "out.wav" });
    EXPECT_NE (unknown.exitCode, 0);
    EXPECT_TRUE (vktest::isOneLineError (unknown.output)) << unknown.output;
    EXPECT_NE (unknown.output.find ("\"De-noise tonal\""), std::string::npos) << unknown.output;
}

// 60 s of stereo 48 kHz noise come out aligned with the input, same format and length.
TEST_F (RendererTest, LongStereoFileIsAlignedAndShowsProgress)
{
    const auto in = writeNoise ("long.wav", 2, 48000.0, 60.0);
    const auto out = dir / "long-out.wav";
    const auto r = runRenderer ({ in, out });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_NE (r.output.find ("100%"), std::string::npos) << r.output;

    const auto a = read (in), b = read (out);
    EXPECT_EQ (b.sampleRate, 48000.0);
    EXPECT_EQ (b.samples.getNumChannels(), 2);
    EXPECT_EQ (b.samples.getNumSamples(), a.samples.getNumSamples());
    EXPECT_EQ (b.format, a.format);
    EXPECT_LT (nullResidualDB (a, b, 20.0f), -80.0);
}

TEST_F (RendererTest, RandomBlocksMonoAiffAndFormatsKept)
{
    const auto in = writeNoise ("mono.aiff", 1, 44100.0, 4.0, 24, "AIFF file");
    const auto out = dir / "mono-out.aiff";
    const auto r = runRenderer ({ "--random-blocks", "42", "--wetFreq", "300", in, out });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto a = read (in), b = read (out);
    EXPECT_EQ (b.formatName, "AIFF file");
    EXPECT_EQ (b.bitsPerSample, 24);
    EXPECT_EQ (b.samples.getNumChannels(), 1);
    EXPECT_EQ (b.samples.getNumSamples(), a.samples.getNumSamples());
    // 24-bit quantisation limits the null to about -100 dB.
    EXPECT_LT (nullResidualDB (a, b, 300.0f), -80.0);
}

TEST_F (RendererTest, DemoAndStems)
{
    const auto out = dir / "demo.wav";
    auto r = runRenderer ({ "--demo", out, "--stems", dir / "stems" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto demo = read (out);
    EXPECT_EQ (demo.samples.getNumChannels(), 2);
    EXPECT_GT (demo.samples.getMagnitude (0, demo.samples.getNumSamples()), 0.05f);
    const auto output = read (dir / "stems/output.wav");
    for (auto name : { "harmonic.wav", "ketra.wav", "output.wav" })
    {
        const auto stem = read (dir / "stems" + "/" + name);
        EXPECT_EQ (stem.samples.getNumSamples(), demo.samples.getNumSamples()) << name;
    }
    // The output stem is the main output; harmonic and ketra differ from it.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < demo.samples.getNumSamples(); i += 97)
            ASSERT_EQ (output.samples.getSample (c, i), demo.samples.getSample (c, i));
    const auto harmonic = read (dir / "stems/harmonic.wav");
    EXPECT_GT (std::abs (harmonic.samples.getRMSLevel (0, 0, 44100) - demo.samples.getRMSLevel (0, 0, 44100)), 1e-3f);
}

// The stems come from one analysis: on a float file, harmonic + ketra is the output at mix 0 to
// float rounding, with the dry band below the limit frequency in the ketra stem only.
TEST_F (RendererTest, StemsAddUpToTheOutput)
{
    const auto in = writeNoise ("in.wav", 2, 44100.0, 2.0);
    auto r = runRenderer ({ "--wetFreq=800", "--threshold", "-110", "--smartResynth", "on", "--stems", dir / "parts", in,
                            dir / "out.wav" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto output = read (dir / "parts/output.wav"), main = read (dir / "out.wav");
    const auto harmonic = read (dir / "parts/harmonic.wav"), ketra = read (dir / "parts/ketra.wav");
    ASSERT_EQ (harmonic.samples.getNumSamples(), output.samples.getNumSamples());
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.samples.getNumSamples(); ++i)
        {
            worst = std::max (worst, std::abs (harmonic.samples.getSample (c, i) + ketra.samples.getSample (c, i)
                                               - output.samples.getSample (c, i)));
            ASSERT_EQ (main.samples.getSample (c, i), output.samples.getSample (c, i));
        }
    EXPECT_LT (worst, 1e-5f);
    EXPECT_GT (harmonic.samples.getRMSLevel (0, 0, 44100), 1e-3f);
    EXPECT_GT (ketra.samples.getRMSLevel (0, 0, 44100), 1e-2f);
}

TEST_F (RendererTest, ErrorsAreOneLineAndNothingIsOverwritten)
{
    const auto in = writeNoise ("in.wav", 2, 44100.0, 0.5);
    const auto existing = dir / "exists.wav";
    vktest::writeBytes (existing, "keep me");

    AudioFileIO::Audio three;
    three.sampleRate = 44100;
    three.formatName = "WAV file";
    three.samples.setSize (3, 1000);
    three.samples.clear();
    std::string error;
    ASSERT_TRUE (AudioFileIO::write (juce::File (dir / "three.wav"), three, true, error)) << error;
    vktest::writeBytes (dir / "text.wav", "not audio");
    vktest::writeBytes (dir / "stems-file", "a file, not a folder");

    struct Case
    {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        { { dir / "missing.wav", dir / "o.wav" }, "No such file" },
        { { dir / "text.wav", dir / "o.wav" }, "cannot read" },
        { { dir / "three.wav", dir / "o.wav" }, "only mono and stereo" },
        { { in, in }, "is the input file" },
        { { in, existing }, "use --force" },
        { { in, dir / "o.aiff" }, "must be a .wav file" },
        { { in, dir.path() }, "is a folder" },
        { { in, dir / "sub/" }, "is a folder" },
        { { in, "" }, "output file name is empty" },
        { { "--force", "--stems", dir / "stems-file", in, dir / "o.wav" }, "is not a folder" },
        { { "--force", "--stems", dir.path(), in, dir / "output.wav" }, "are the same file" },
        { { "--wetGain", "20", in, dir / "o.wav" }, "--wetGain must be" },
        { { "--wetGain=20", in, dir / "o.wav" }, "--wetGain must be" },
    };
    for (const auto& c : cases)
    {
        const auto r = runRenderer (c.args);
        EXPECT_NE (r.exitCode, 0) << c.args.back();
        EXPECT_TRUE (vktest::isOneLineError (r.output)) << r.output;
        EXPECT_NE (r.output.find (c.message), std::string::npos) << r.output;
    }
    EXPECT_EQ (vktest::readBytes (existing), "keep me");
    EXPECT_EQ (vktest::readBytes (dir / "stems-file"), "a file, not a folder");
    EXPECT_FALSE (juce::File (dir / "o.wav").exists());
    EXPECT_FALSE (juce::File (dir / "sub").exists());
    EXPECT_TRUE (dir.leftoverTemporaries().empty());

    const auto r = runRenderer ({ "--force", "--quiet", in, existing });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (read (existing).samples.getNumSamples(), read (in).samples.getNumSamples());
}

// The temporary file's name is short, so output names up to the file system's 255 bytes work.
TEST_F (RendererTest, LongestOutputNameWorks)
{
    const auto in = writeNoise ("in.wav", 1, 44100.0, 0.2);
    const auto out = dir / (std::string (251, 'n') + ".wav");
    const auto r = runRenderer ({ "--quiet", in, out });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (read (out).samples.getNumSamples(), read (in).samples.getNumSamples());
}

namespace
{
// The flags that set these values, one per parameter.
std::vector<std::string> flagsFor (const EngineParameters& values)
{
    std::vector<std::string> flags;
    for (const auto& info : parameterTable())
    {
        const float v = info.get (values);
        std::string text;
        if (info.isToggle)
            text = v > 0.5f ? "on" : "off";
        else if (info.numChoices > 0)
            text = juce::String (std::string (info.choices[(size_t) v])).toLowerCase().toStdString();
        else
        {
            char buffer[32];
            std::snprintf (buffer, sizeof (buffer), "%.9g", (double) v);
            text = buffer;
        }
        flags.push_back ("--" + std::string (info.id) + "=" + text);
    }
    return flags;
}
} // namespace

// Every preset renders bit for bit as its values given as flags, and a flag given with a preset
// wins over it: "Harmonic only" with the mix back at 0 is "Default".
TEST_F (RendererTest, PresetRendersAsItsValuesAsFlags)
{
    const auto in = writeNoise ("in.wav", 2, 44100.0, 0.6);
    // The samples' bits, channel after channel (the file's header has a time stamp).
    const auto render = [&] (std::vector<std::string> args, const std::string& name)
    {
        args.insert (args.begin(), "--quiet");
        args.push_back (in);
        args.push_back (dir / name);
        const auto r = runRenderer (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        const auto audio = read (dir / name);
        std::string bits;
        for (int c = 0; c < audio.samples.getNumChannels(); ++c)
            bits.append (reinterpret_cast<const char*> (audio.samples.getReadPointer (c)),
                         sizeof (float) * (size_t) audio.samples.getNumSamples());
        return bits;
    };

    std::set<std::string> distinct;
    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (std::string (preset.name));
        const auto name = juce::String (std::string (preset.name)).replaceCharacter (' ', '-').toStdString();
        const auto byPreset = render ({ "--preset", std::string (preset.name) }, name + "-preset.wav");
        const auto byFlags = render (flagsFor (preset.values), name + "-flags.wav");
        ASSERT_EQ (byPreset.size(), 2 * sizeof (float) * (size_t) (0.6 * 44100));
        EXPECT_TRUE (byPreset == byFlags);
        distinct.insert (byPreset);
    }
    EXPECT_EQ (distinct.size(), factoryPresets().size()) << "every preset sounds different";

    EXPECT_TRUE (render ({ "--preset", "Harmonic only", "--harmoKetraMix", "0" }, "overridden.wav")
                 == render ({}, "default.wav"));
}

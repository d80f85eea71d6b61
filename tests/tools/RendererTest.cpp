// Runs the built vorn-ketra binary as a user would and checks its files and messages.

#include "renderer/AudioFileIO.h"

#include "renderer/RenderOptions.h"
#include "tests/common/PassThroughReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vk;

namespace
{
const juce::File binary (VK_RENDERER_BINARY);

class RendererTest : public ::testing::Test
{
protected:
    juce::TemporaryFile tempDir;
    juce::File dir;

    void SetUp() override
    {
        dir = tempDir.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    struct Result
    {
        int exitCode;
        juce::String output;
    };

    Result runRenderer (const juce::StringArray& args)
    {
        juce::StringArray cmd;
        cmd.add (binary.getFullPathName());
        cmd.addArray (args);
        juce::ChildProcess proc;
        if (! proc.start (cmd, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { -1, "could not start" };
        auto text = proc.readAllProcessOutput();
        proc.waitForProcessToFinish (600000);
        return { (int) proc.getExitCode(), text };
    }

    juce::File writeNoise (const juce::String& name, int channels, double rate, double seconds, int bits = 32,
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
        const auto f = dir.getChildFile (name);
        std::string error;
        EXPECT_TRUE (AudioFileIO::write (f, a, true, error)) << error;
        return f;
    }

    static AudioFileIO::Audio read (const juce::File& f)
    {
        AudioFileIO::Audio a;
        std::string error;
        EXPECT_TRUE (AudioFileIO::read (f, a, error)) << error;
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
            const auto expected = vktest::passThrough (x, (float) in.sampleRate, fftSize, 0, wetFreq);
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

TEST (RenderOptionsTest, ParsesAndRejects)
{
    struct Case
    {
        std::vector<std::string> args;
        bool ok;
        const char* errorPart;
    };
    const Case cases[] = {
        { { "in.wav", "out.wav" }, true, "" },
        { { "--threshold", "-80", "--harmoKetraMix", "100", "--smartResynth", "on", "--wetFreq", "200", "--wetGain",
            "-3", "--outGain", "0", "in.wav", "out.wav" },
          true, "" },
        { { "--demo", "out.wav" }, true, "" },
        { { "--stems", "dir", "in.wav" }, true, "" },
        { { "in.wav" }, false, "expected an input and an output" },
        { { "--threshold", "10", "in.wav", "out.wav" }, false, "--threshold must be -120 to 0" },
        { { "--wetFreq", "abc", "in.wav", "out.wav" }, false, "needs a number" },
        { { "--wetFreq", "nan", "in.wav", "out.wav" }, false, "needs a number" },
        { { "--smartResynth", "maybe", "in.wav", "out.wav" }, false, "on or off" },
        { { "--bogus", "1", "in.wav", "out.wav" }, false, "unknown option --bogus" },
        { { "in.wav", "out.wav", "--outGain" }, false, "needs a value" },
        { { "--block-size", "0", "in.wav", "out.wav" }, false, "--block-size must be" },
    };
    for (const auto& c : cases)
    {
        const auto r = RenderOptions::parse (c.args);
        EXPECT_EQ (r.options.has_value(), c.ok) << r.error;
        if (! c.ok)
        {
            EXPECT_NE (r.error.find (c.errorPart), std::string::npos) << r.error;
        }
    }
    const auto full = RenderOptions::parse (cases[1].args);
    ASSERT_TRUE (full.options);
    EXPECT_FLOAT_EQ (full.options->parameters.at ("smartResynth"), 1.0f);
    EXPECT_FLOAT_EQ (full.options->parameters.at ("wetGain"), -3.0f);
}

// 60 s of stereo 48 kHz noise come out aligned with the input, same format and length.
TEST_F (RendererTest, LongStereoFileIsAlignedAndShowsProgress)
{
    const auto in = writeNoise ("long.wav", 2, 48000.0, 60.0);
    const auto out = dir.getChildFile ("long-out.wav");
    const auto r = runRenderer ({ in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("100%")) << r.output;

    const auto a = read (in), b = read (out);
    EXPECT_EQ (b.sampleRate, 48000.0);
    EXPECT_EQ (b.samples.getNumChannels(), 2);
    EXPECT_EQ (b.samples.getNumSamples(), a.samples.getNumSamples());
    EXPECT_EQ (b.formatName, "WAV file");
    EXPECT_LT (nullResidualDB (a, b, 20.0f), -80.0);
}

TEST_F (RendererTest, RandomBlocksMonoAiffAndFormatsKept)
{
    const auto in = writeNoise ("mono.aiff", 1, 44100.0, 4.0, 24, "AIFF file");
    const auto out = dir.getChildFile ("mono-out.aiff");
    const auto r = runRenderer ({ "--random-blocks", "42", "--wetFreq", "300", in.getFullPathName(), out.getFullPathName() });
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
    const auto out = dir.getChildFile ("demo.wav");
    auto r = runRenderer ({ "--demo", out.getFullPathName(), "--stems", dir.getChildFile ("stems").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto demo = read (out);
    EXPECT_EQ (demo.samples.getNumChannels(), 2);
    EXPECT_GT (demo.samples.getMagnitude (0, demo.samples.getNumSamples()), 0.05f);
    for (auto name : { "harmonic.wav", "ketra.wav", "output.wav" })
    {
        const auto stem = read (dir.getChildFile ("stems").getChildFile (name));
        EXPECT_EQ (stem.samples.getNumSamples(), demo.samples.getNumSamples()) << name;
    }
}

TEST_F (RendererTest, ErrorsAreOneLineAndNothingIsOverwritten)
{
    const auto in = writeNoise ("in.wav", 2, 44100.0, 0.5);
    const auto existing = dir.getChildFile ("exists.wav");
    existing.replaceWithText ("keep me");

    AudioFileIO::Audio three;
    three.sampleRate = 44100;
    three.formatName = "WAV file";
    three.samples.setSize (3, 1000);
    three.samples.clear();
    std::string error;
    ASSERT_TRUE (AudioFileIO::write (dir.getChildFile ("three.wav"), three, true, error));
    dir.getChildFile ("text.wav").replaceWithText ("not audio");

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] = {
        { { dir.getChildFile ("missing.wav").getFullPathName(), dir.getChildFile ("o.wav").getFullPathName() }, "no such file" },
        { { dir.getChildFile ("text.wav").getFullPathName(), dir.getChildFile ("o.wav").getFullPathName() }, "cannot read" },
        { { dir.getChildFile ("three.wav").getFullPathName(), dir.getChildFile ("o.wav").getFullPathName() }, "only mono and stereo" },
        { { in.getFullPathName(), in.getFullPathName() }, "is the input file" },
        { { in.getFullPathName(), existing.getFullPathName() }, "use --force" },
        { { in.getFullPathName(), dir.getChildFile ("o.aiff").getFullPathName() }, "must be a .wav file" },
        { { "--wetGain", "20", in.getFullPathName(), dir.getChildFile ("o.wav").getFullPathName() }, "--wetGain must be" },
    };
    for (const auto& c : cases)
    {
        const auto r = runRenderer (c.args);
        EXPECT_NE (r.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.output.startsWith ("vorn-ketra: error: ")) << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_EQ (r.output.trimEnd().indexOfChar ('\n'), -1) << r.output;
    }
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_FALSE (dir.getChildFile ("o.wav").exists());

    const auto r = runRenderer ({ "--force", "--quiet", in.getFullPathName(), existing.getFullPathName() });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (read (existing).samples.getNumSamples(), read (in).samples.getNumSamples());
}

// Renders a file through the built LV2 bundle with Debian's lv2file, as an LV2 host would.

#include "renderer/AudioFileIO.h"
#include "tests/common/PassThroughReference.h"

#include <gtest/gtest.h>

#include <random>

TEST (Lv2Bundle, RendersThroughLv2file)
{
    // Keeps JUCE initialised for the test's scope while it uses its file, audio and child-process
    // classes.
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File bundle (VK_LV2_BUNDLE);
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    // The temporary file's path is used as a directory name. The directory is created here and
    // removed recursively at the end.
    juce::TemporaryFile tempDir;
    const auto dir = tempDir.getFile();
    ASSERT_TRUE (dir.createDirectory());

    AudioFileIO::Audio in;
    in.sampleRate = 44100.0;
    // Writes a two-second, 32-bit WAV of seeded noise within ±0.25, well below full scale.
    in.bitsPerSample = 32;
    in.formatName = "WAV file";
    in.samples.setSize (2, 44100 * 2);
    std::mt19937 rng (21);
    std::uniform_real_distribution<float> u (-0.25f, 0.25f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.samples.getNumSamples(); ++i)
            in.samples.setSample (c, i, u (rng));
    std::string error;
    const auto inFile = dir.getChildFile ("in.wav"), outFile = dir.getChildFile ("out.wav");
    ASSERT_TRUE (AudioFileIO::write (inFile, in, true, error)) << error;

    juce::ChildProcess proc;
    // Setting LV2_PATH to the bundle's parent folder lets lv2file find the built plug-in, which
    // the quoted URI selects. The tool runs in blocks of 512 samples, and every path is quoted so
    // spaces survive the shell.
    const juce::String cmd = "env LV2_PATH=" + bundle.getParentDirectory().getFullPathName().quoted()
                             + " lv2file --ignore-clipping -b 512 -i " + inFile.getFullPathName().quoted() + " -o "
                             + outFile.getFullPathName().quoted() + " " + juce::String (VK_LV2_URI).quoted();
    ASSERT_TRUE (proc.start (cmd, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto text = proc.readAllProcessOutput();
    // The output is collected first and then the process is given up to 120 seconds to finish, so
    // its exit code is final before it is checked.
    proc.waitForProcessToFinish (120000);
    ASSERT_EQ (proc.getExitCode(), 0u) << text;

    AudioFileIO::Audio out;
    ASSERT_TRUE (AudioFileIO::read (outFile, out, error)) << error;
    // Latency only shifts the samples; the output has the same length as the input.
    ASSERT_EQ (out.samples.getNumSamples(), in.samples.getNumSamples());

    // lv2file doesn't compensate latency: the output is the pass-through path, 2047 samples late.
    for (int c = 0; c < 2; ++c)
    {
        std::vector<float> x (in.samples.getReadPointer (c), in.samples.getReadPointer (c) + in.samples.getNumSamples());
        // The reference is passThrough with a 2048 size and a 2047-sample delay, matching the
        // plug-in's uncompensated latency.
        const auto expected = vktest::passThrough (x, 44100.0f, 2048, 2047, 20.0f);
        float maxErr = 0.0f;
        for (size_t i = 0; i < x.size(); ++i)
            maxErr = std::max (maxErr, std::abs (out.samples.getSample (c, (int) i) - expected[i]));
        // A maximum error below 1e-4 on every sample counts as the same signal.
        EXPECT_LT (maxErr, 1e-4f) << "channel " << c;
    }
    dir.deleteRecursively();
}

#include "engine/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "tests/common/PassThroughReference.h"
#include "tests/common/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace vk;

namespace
{
// The parameter tree uses JUCE's message manager.
class ProcessorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;

    static void setParam (VornKetraAudioProcessor& p, const char* id, float value) { vktest::setParam (p, id, value); }
    static float getParam (VornKetraAudioProcessor& p, const char* id) { return vktest::getParam (p, id); }
    static void setLayout (VornKetraAudioProcessor& p, int channels) { ASSERT_TRUE (vktest::setLayout (p, channels)); }
    static void run (VornKetraAudioProcessor& p, juce::AudioBuffer<float>& b, const std::vector<int>& blocks) { vktest::runBlocks (p, b, blocks); }
    static juce::AudioBuffer<float> noise (int channels, int length, unsigned seed) { return vktest::uniformNoise (channels, length, seed); }

    static float maxDeviation (const juce::AudioBuffer<float>& out, int c, const std::vector<float>& expected, int from = 0)
    {
        float m = 0.0f;
        for (int i = from; i < out.getNumSamples(); ++i)
            m = std::max (m, std::abs (out.getSample (c, i) - expected[(size_t) i]));
        return m;
    }
};

struct ParamCase
{
    const char* id;
    const char* name;
    float lo, hi, def;
    const char* shortName; // what a host asking for 8 characters gets
    const char* unit;
    const char* defaultText;
};
const ParamCase paramCases[] = {
    { "threshold", "Threshold", -120, 0, -100, "Thresh", "dB", "-100.0 dB" },
    { "harmoKetraMix", "Harmo Ketra Mix", -100, 100, 0, "Mix", "%", "0 %" },
    { "outGain", "Out Gain", -12, 12, 0, "Out", "dB", "0.0 dB" },
    { "smartResynth", "Smart Resynth", 0, 1, 0, "Smart", "", "Off" },
    { "wetFreq", "Wet Freq", 20, 20000, 20, "WetFreq", "Hz", "20 Hz" },
    { "wetGain", "Wet Gain", -12, 12, 0, "WetGain", "dB", "0.0 dB" },
    { "separationMode", "Separation Mode", 0, 1, 1, "Mode", "", "Refined" },
};
} // namespace

TEST_F (ProcessorTest, IdentityBusesAndParameters)
{
    VornKetraAudioProcessor p;
    EXPECT_EQ (p.getName(), "Vorn_Ketra");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), (int) factoryPresets().size());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.parameters.state.getType().toString(), "PARAMETERS");

    const auto& all = p.getParameters();
    ASSERT_EQ (all.size(), (int) std::size (paramCases));
    for (int i = 0; i < all.size(); ++i)
    {
        const auto& pc = paramCases[i];
        SCOPED_TRACE (pc.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), pc.id);
        EXPECT_EQ (param->getName (100), pc.name);
        EXPECT_EQ (param->getName (8), pc.shortName);
        EXPECT_EQ (param->getName (3), juce::String (pc.shortName).substring (0, 3));
        EXPECT_EQ (param->getLabel(), pc.unit);
        EXPECT_EQ (param->getCurrentValueAsText(), pc.defaultText);
        EXPECT_EQ (param->getVersionHint(), 700);
        EXPECT_FLOAT_EQ (param->getNormalisableRange().start, pc.lo);
        EXPECT_FLOAT_EQ (param->getNormalisableRange().end, pc.hi);
        EXPECT_FLOAT_EQ (getParam (p, pc.id), pc.def);
    }
}

TEST_F (ProcessorTest, BusLayouts)
{
    VornKetraAudioProcessor p;
    using Set = juce::AudioChannelSet;
    // Main input and output, then the "Harmonic" and "Ketra" outputs.
    auto layout = [] (Set in, Set out, Set harmonic = Set::disabled(), Set ketra = Set::disabled())
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out, harmonic, ketra);
        return l;
    };
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));

    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));

    // The part outputs take any shape a host asks for, whatever the main bus is.
    for (auto main : { Set::mono(), Set::stereo() })
        for (auto harmonic : { Set::disabled(), Set::mono(), Set::stereo() })
            for (auto ketra : { Set::disabled(), Set::mono(), Set::stereo() })
                EXPECT_TRUE (p.checkBusesLayoutSupported (layout (main, main, harmonic, ketra)))
                    << main.getDescription() << " / " << harmonic.getDescription() << " / " << ketra.getDescription();
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo(), Set::create5point1(), Set::disabled())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo(), Set::stereo(), Set::stereo())));

    // Off by default: a host that ignores extra outputs sees the plug-in as before.
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBusCount (false), 3);
    EXPECT_EQ (p.getBus (false, 1)->getName(), "Harmonic");
    EXPECT_EQ (p.getBus (false, 2)->getName(), "Ketra");
}

// The engine's delay is fftSize - 1 whatever the block sizes; soft masks add three hops.
TEST_F (ProcessorTest, LatencyTable)
{
    struct Case
    {
        double rate;
        int fftSize;
    };
    const Case cases[] = { { 22050, 1024 }, { 32000, 1024 }, { 44100, 2048 }, { 48000, 2048 },
                           { 88200, 4096 }, { 96000, 4096 }, { 176400, 8192 }, { 192000, 8192 } };
    for (const auto& c : cases)
        for (int block : { 64, 512, 1000, 8192 })
        {
            SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << block);
            VornKetraAudioProcessor p;
            setParam (p, "separationMode", 0.0f);
            p.prepareToPlay (c.rate, block);
            EXPECT_EQ (p.getLatencySamples(), c.fftSize - 1);
        }

    VornKetraAudioProcessor p;
    setParam (p, "separationMode", 0.0f);
    setParam (p, "smartResynth", 1.0f);
    p.prepareToPlay (44100, 512);
    EXPECT_EQ (p.getLatencySamples(), 2047 + 1536);

    // Refined, the default, looks four hops ahead; soft masks add their three.
    VornKetraAudioProcessor refined;
    refined.prepareToPlay (44100, 512);
    EXPECT_EQ (refined.getLatencySamples(), 2047 + 2048);
    setParam (refined, "smartResynth", 1.0f);
    refined.prepareToPlay (44100, 512);
    EXPECT_EQ (refined.getLatencySamples(), 2047 + 2048 + 1536);
}

// A flip of "Smart Resynth" adds 1536 samples of latency, one of "separationMode" (Classic to
// Refined) 2048.
TEST_F (ProcessorTest, SmartResynthFlipReportsLatencyOnceAndRealigns)
{
    for (const char* flipped : { "smartResynth", "separationMode" })
    {
        SCOPED_TRACE (flipped);
        struct LatencyCounter : juce::AudioProcessorListener
        {
            int latencyChanges = 0;
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
            {
                latencyChanges += d.latencyChanged ? 1 : 0;
            }
        } counter;

        VornKetraAudioProcessor p;
        setParam (p, "separationMode", 0.0f);
        p.prepareToPlay (44100, 512);
        p.addListener (&counter);

        auto in = noise (2, 44100 * 2, 5);
        auto buf = in;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> first (buf.getArrayOfWritePointers(), 2, 0, 512);
        p.processBlock (first, midi);
        EXPECT_EQ (counter.latencyChanges, 0);

        setParam (p, flipped, 1.0f);
        juce::AudioBuffer<float> rest (buf.getArrayOfWritePointers(), 2, 512, buf.getNumSamples() - 512);
        run (p, rest, { 512 });
        // The audio thread only notes the new latency; the message thread tells the host.
        EXPECT_EQ (counter.latencyChanges, 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (counter.latencyChanges, 1);
        EXPECT_EQ (p.getLatencySamples(), 2047 + (std::string (flipped) == "smartResynth" ? 1536 : 2048));
        p.removeListener (&counter);

        // Well after the switch, the output is aligned to the new latency again.
        const int latency = p.getLatencySamples();
        for (int c = 0; c < 2; ++c)
        {
            const auto mode = std::string (flipped) == "separationMode" ? SeparationMode::refined : SeparationMode::classic;
            const auto expected = vktest::passThrough ({ in.getReadPointer (c), in.getReadPointer (c) + in.getNumSamples() },
                                                       44100.0f, 2048, latency, 20.0f, mode);
            EXPECT_LT (maxDeviation (buf, c, expected, 512 + latency + 4096), 2e-4f);
        }
    }
}

// A stereo and a mono stream in random block sizes from 1 to 4096 equal the input, delayed by
// the reported latency within 1e-4: no gaps, no drift.
TEST_F (ProcessorTest, RandomBlockSizesMatchReportedLatency)
{
    for (int channels : { 2, 1 })
        for (unsigned seed : { 1u, 2u, 3u })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, seed " << seed);
            VornKetraAudioProcessor p;
            setLayout (p, channels);
            p.prepareToPlay (44100, 4096);
            const int latency = p.getLatencySamples();

            std::mt19937 rng (seed);
            std::uniform_int_distribution<int> len (1, 4096);
            std::vector<int> blocks;
            for (int i = 0; i < 300; ++i)
                blocks.push_back (len (rng));

            auto in = noise (channels, 44100 * 3, seed);
            auto buf = in;
            run (p, buf, blocks);
            for (int c = 0; c < channels; ++c)
            {
                const auto expected = vktest::passThrough (
                    { in.getReadPointer (c), in.getReadPointer (c) + in.getNumSamples() }, 44100.0f, 2048, latency, 20.0f,
                    SeparationMode::refined);
                EXPECT_LT (maxDeviation (buf, c, expected), 1e-4f);
            }
        }
}

TEST_F (ProcessorTest, StateRoundTripRestoresEveryParameter)
{
    VornKetraAudioProcessor a, b;
    const float values[] = { -80.0f, 55.0f, -3.5f, 1.0f, 1234.0f, 6.0f, 0.0f };
    static_assert (std::size (values) == std::size (paramCases));
    for (size_t i = 0; i < std::size (values); ++i)
        setParam (a, paramCases[i].id, values[i]);

    juce::MemoryBlock state;
    a.getStateInformation (state);
    b.setStateInformation (state.getData(), (int) state.getSize());
    for (size_t i = 0; i < std::size (values); ++i)
        EXPECT_NEAR (getParam (b, paramCases[i].id), values[i], 0.01f) << paramCases[i].id;

    const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    EXPECT_EQ (tree.getType().toString(), "PARAMETERS");
    EXPECT_EQ ((int) tree.getProperty ("version"), 700);
}

TEST_F (ProcessorTest, RejectedBlobsChangeNothing)
{
    VornKetraAudioProcessor source;
    setParam (source, "threshold", -40.0f);
    auto tree = source.parameters.copyState().createCopy();

    auto blob = [] (const juce::ValueTree& t)
    {
        juce::MemoryBlock m;
        juce::MemoryOutputStream out (m, false);
        t.writeToStream (out);
        return m;
    };

    auto withVersion = tree.createCopy();
    withVersion.setProperty ("version", 699, nullptr);
    auto noVersion = tree.createCopy();
    noVersion.removeProperty ("version", nullptr);
    auto wrongType = juce::ValueTree ("SOMETHING");
    wrongType.setProperty ("version", 700, nullptr);
    wrongType.appendChild (tree.getChild (0).createCopy(), nullptr);

    std::mt19937 rng (3);
    juce::MemoryBlock junk (400);
    for (size_t i = 0; i < junk.getSize(); ++i)
        junk[i] = (char) rng();

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "version 699", blob (withVersion) },
        { "no version", blob (noVersion) },
        { "another tree type", blob (wrongType) },
        { "random bytes", junk },
        { "empty", juce::MemoryBlock() },
    };
    for (const auto& [name, data] : cases)
    {
        SCOPED_TRACE (name);
        VornKetraAudioProcessor p;
        p.setStateInformation (data.getData(), (int) data.getSize());
        for (const auto& pc : paramCases)
            EXPECT_FLOAT_EQ (getParam (p, pc.id), pc.def) << pc.id;
    }
}

// A project saved before the separation mode existed has no value for it: it loads the mode it
// was made with, while a new instance starts in the refined one.
TEST_F (ProcessorTest, StateWithoutSeparationModeLoadsClassic)
{
    VornKetraAudioProcessor source;
    setParam (source, "threshold", -90.0f);
    auto tree = source.parameters.copyState().createCopy();
    tree.setProperty ("version", 700, nullptr);
    tree.removeChild (tree.getChildWithProperty ("id", "separationMode"), nullptr);
    juce::MemoryBlock m;
    {
        juce::MemoryOutputStream out (m, false);
        tree.writeToStream (out);
    }

    VornKetraAudioProcessor p;
    EXPECT_FLOAT_EQ (getParam (p, "separationMode"), 1.0f);
    p.setStateInformation (m.getData(), (int) m.getSize());
    EXPECT_FLOAT_EQ (getParam (p, "separationMode"), 0.0f);
    EXPECT_FLOAT_EQ (getParam (p, "threshold"), -90.0f);
}

// A damaged value in an otherwise good blob keeps that parameter's setting and loads the rest.
TEST_F (ProcessorTest, DamagedValuesInStateAreIgnored)
{
    VornKetraAudioProcessor p;
    auto tree = p.parameters.copyState().createCopy();
    tree.setProperty ("version", 700, nullptr);
    tree.getChildWithProperty ("id", "threshold").setProperty ("value", std::nan (""), nullptr);
    tree.getChildWithProperty ("id", "outGain").setProperty ("value", 500.0, nullptr);
    tree.getChildWithProperty ("id", "wetGain").setProperty ("value", -6.0, nullptr);
    tree.getChildWithProperty ("id", "harmoKetraMix").setProperty ("value", "loud", nullptr);

    juce::MemoryBlock m;
    {
        juce::MemoryOutputStream out (m, false);
        tree.writeToStream (out);
    }
    p.setStateInformation (m.getData(), (int) m.getSize());
    EXPECT_FLOAT_EQ (getParam (p, "threshold"), -100.0f);
    EXPECT_FLOAT_EQ (getParam (p, "outGain"), 12.0f);
    EXPECT_FLOAT_EQ (getParam (p, "wetGain"), -6.0f);
    EXPECT_FLOAT_EQ (getParam (p, "harmoKetraMix"), 0.0f);
}

TEST_F (ProcessorTest, GetBuffersProtocol)
{
    VornKetraAudioProcessor p;
    p.prepareToPlay (44100, 512);
    std::vector<float> ketra, harmonic, output;
    EXPECT_FALSE (p.getBuffers (&ketra, &harmonic, &output));

    // Without an editor nothing is analysed for the display.
    auto in = noise (2, 512 * 8, 11);
    run (p, in, { 512 });
    EXPECT_FALSE (p.getBuffers (&ketra, &harmonic, &output));

    p.setDisplayActive (true);
    run (p, in, { 512 });
    EXPECT_TRUE (p.getBuffers (&ketra, &harmonic, &output));
    EXPECT_EQ (ketra.size(), 1025u);
    EXPECT_EQ (harmonic.size(), 1025u);
    EXPECT_EQ (output.size(), 1025u);
    EXPECT_FALSE (p.getBuffers (&ketra, &harmonic, &output));

    juce::AudioBuffer<float> one (2, 512);
    one.clear();
    juce::MidiBuffer midi;
    p.processBlock (one, midi);
    EXPECT_TRUE (p.getBuffers (&ketra, &harmonic, &output));

    p.setDisplayActive (false);
    p.processBlock (one, midi);
    EXPECT_FALSE (p.getBuffers (&ketra, &harmonic, &output));
}

TEST_F (ProcessorTest, SampleRateListenerAndRebuildRules)
{
    VornKetraAudioProcessor p;
    setParam (p, "separationMode", 0.0f);
    std::vector<std::pair<double, int>> calls;
    p.setSampleRateChangeListener ([&] (double rate, int bins) { calls.emplace_back (rate, bins); });

    p.prepareToPlay (44100, 512);
    p.prepareToPlay (44100, 512);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0], std::make_pair (44100.0, 1025));

    p.prepareToPlay (32000, 512);
    p.prepareToPlay (88200, 512);
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[1], std::make_pair (32000.0, 513));
    EXPECT_EQ (calls[2], std::make_pair (88200.0, 2049));
    EXPECT_EQ (p.getLatencySamples(), 4095);

    // After a change of channel count with soft masks on, the new objects use soft masks and
    // the latency says so.
    setParam (p, "smartResynth", 1.0f);
    setLayout (p, 1);
    p.prepareToPlay (44100, 512);
    EXPECT_EQ (p.getLatencySamples(), 2047 + 1536);
    auto in = noise (1, 44100, 4);
    run (p, in, { 512 });
    EXPECT_EQ (p.getLatencySamples(), 2047 + 1536);

    EXPECT_EQ (calls.size(), 4u);

    p.setSampleRateChangeListener ({});
    p.prepareToPlay (48000, 512);
    EXPECT_EQ (calls.size(), 4u);
}

TEST_F (ProcessorTest, OutGainRampsToTarget)
{
    VornKetraAudioProcessor p;
    p.prepareToPlay (44100, 512);
    setParam (p, "outGain", -12.0f);
    juce::AudioBuffer<float> dc (2, 44100 * 2);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.5f, dc.getNumSamples());
    run (p, dc, { 512 });
    // After the latency, DC comes out at 0.5 * -12 dB: Refined's untouched path has unity gain.
    const float expected = 0.5f * std::pow (10.0f, -12.0f / 20.0f);
    EXPECT_NEAR (dc.getSample (0, dc.getNumSamples() - 1), expected, 1e-4f);
}

// One bad sample must not poison the recursive state: the output stays finite and is back to
// normal one frame after the input is finite again.
TEST_F (ProcessorTest, NonFiniteInputRecovers)
{
    for (float bad : { std::nanf (""), INFINITY, -INFINITY, 1e30f })
    {
        SCOPED_TRACE (bad);
        VornKetraAudioProcessor p;
        setParam (p, "smartResynth", 1.0f);
        setParam (p, "wetFreq", 500.0f);
        p.prepareToPlay (44100, 512);
        const int latency = p.getLatencySamples();

        auto in = noise (2, 44100 * 3, 8);
        auto buf = in;
        const int badAt = 44100;
        buf.setSample (0, badAt, bad);
        in.setSample (0, badAt, 0.0f);
        run (p, buf, { 512 });

        for (int i = 0; i < buf.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buf.getSample (0, i))) << "sample " << i;
        const auto expected = vktest::passThrough ({ in.getReadPointer (0), in.getReadPointer (0) + in.getNumSamples() },
                                                   44100.0f, 2048, latency, 500.0f, SeparationMode::refined);
        // Soft masks average eight frames, so allow their history to pass too.
        EXPECT_LT (maxDeviation (buf, 0, expected, badAt + latency + 2048 + 8 * 512), 2e-4f);
    }
}

// Random and mutated blobs never crash and never leave an illegal or non-finite setting.
TEST_F (ProcessorTest, StateFuzzing)
{
    VornKetraAudioProcessor source;
    setParam (source, "wetFreq", 800.0f);
    juce::MemoryBlock good;
    source.getStateInformation (good);

    const unsigned seed = 4242;
    std::mt19937 rng (seed);
    int unchanged = 0;
    VornKetraAudioProcessor p;
    for (int i = 0; i < 10000; ++i)
    {
        juce::MemoryBlock blob (good);
        auto* b = static_cast<unsigned char*> (blob.getData());
        if (i % 3 == 0)
        {
            blob.setSize ((size_t) (rng() % 300), true);
            b = static_cast<unsigned char*> (blob.getData());
            for (size_t k = 0; k < blob.getSize(); ++k)
                b[k] = (unsigned char) rng();
        }
        else if (i % 3 == 1)
            b[rng() % blob.getSize()] ^= (unsigned char) (1u << (rng() % 8));
        else
            blob.setSize (rng() % good.getSize());

        p.setStateInformation (good.getData(), (int) good.getSize());
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        bool same = true;
        for (const auto& pc : paramCases)
        {
            const float v = getParam (p, pc.id);
            ASSERT_TRUE (std::isfinite (v) && v >= pc.lo && v <= pc.hi) << pc.id << " blob " << i << " seed " << seed;
            same = same && v == getParam (source, pc.id);
        }
        unchanged += same ? 1 : 0;
    }
    EXPECT_GT (unchanged, 6000);
}

// The "Harmonic" and "Ketra" outputs: the main output keeps its bits, the two parts add up to
// the main output at mix 0, the ketra part (which carries the dry band) is the main output at
// mix +100, and the harmonic part is the main output at mix -100 without the dry band.
TEST_F (ProcessorTest, PartOutputsAddUpAndMatchTheMixEnds)
{
    for (bool smart : { false, true })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << channels << " ch, " << (smart ? "soft" : "hard") << " masks");
            const auto in = noise (channels, 44100, 21);

            // The main output of a plug-in with the part outputs off, at a given mix.
            auto mainOnly = [&] (float mix)
            {
                VornKetraAudioProcessor p;
                setLayout (p, channels);
                setParam (p, "smartResynth", smart ? 1.0f : 0.0f);
                setParam (p, "wetFreq", 1000.0f);
                setParam (p, "threshold", -110.0f);
                setParam (p, "harmoKetraMix", mix);
                p.prepareToPlay (44100, 512);
                auto buf = in;
                run (p, buf, { 512, 97, 1500 });
                return buf;
            };

            VornKetraAudioProcessor p;
            ASSERT_TRUE (vktest::setLayout (p, channels, true));
            EXPECT_EQ (p.getTotalNumOutputChannels(), 3 * channels);
            setParam (p, "smartResynth", smart ? 1.0f : 0.0f);
            setParam (p, "wetFreq", 1000.0f);
            setParam (p, "threshold", -110.0f);
            p.prepareToPlay (44100, 512);
            juce::AudioBuffer<float> all (3 * channels, in.getNumSamples());
            all.clear();
            for (int c = 0; c < channels; ++c)
                all.copyFrom (c, 0, in, c, 0, in.getNumSamples());
            run (p, all, { 512, 97, 1500 });

            const auto atZero = mainOnly (0.0f), ketraEnd = mainOnly (100.0f), harmonicEnd = mainOnly (-100.0f);
            float mainDiff = 0, sumDiff = 0, ketraDiff = 0, harmonicDiff = 0, ketraLevel = 0, harmonicLevel = 0;
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < in.getNumSamples(); ++i)
                {
                    const float main = all.getSample (c, i);
                    const float h = all.getSample (channels + c, i);
                    const float k = all.getSample (2 * channels + c, i);
                    mainDiff = std::max (mainDiff, std::abs (main - atZero.getSample (c, i)));
                    sumDiff = std::max (sumDiff, std::abs (h + k - main));
                    ketraDiff = std::max (ketraDiff, std::abs (k - ketraEnd.getSample (c, i)));
                    // Each end is its part plus the dry band, so the dry band is what the two
                    // ends have beyond the mix-0 output.
                    const float dryBand = harmonicEnd.getSample (c, i) + ketraEnd.getSample (c, i) - atZero.getSample (c, i);
                    harmonicDiff = std::max (harmonicDiff, std::abs (harmonicEnd.getSample (c, i) - dryBand - h));
                    ketraLevel = std::max (ketraLevel, std::abs (k));
                    harmonicLevel = std::max (harmonicLevel, std::abs (h));
                }
            EXPECT_EQ (mainDiff, 0.0f) << "the main output keeps its bits";
            EXPECT_LT (sumDiff, 1e-5f);
            EXPECT_LT (ketraDiff, 1e-5f);
            EXPECT_LT (harmonicDiff, 1e-5f);
            EXPECT_GT (ketraLevel, 0.05f);
            EXPECT_GT (harmonicLevel, 0.01f);
        }
}

// A part output shaped unlike the main bus carries its part as a stereo or mono track would:
// the mono part in both channels, or the stereo part's mid on one. Blocks longer than the
// prepared size still work.
TEST_F (ProcessorTest, PartOutputsOfAnotherShapeAreDownmixedOrDuplicated)
{
    using Set = juce::AudioChannelSet;
    for (int mainChannels : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << mainChannels << " main channels");
        const int partChannels = 3 - mainChannels;
        const auto in = noise (mainChannels, 30000, 5);

        // The reference: the same plug-in with parts shaped like the main bus.
        VornKetraAudioProcessor same;
        ASSERT_TRUE (vktest::setLayout (same, mainChannels, true));
        same.prepareToPlay (44100, 512);
        juce::AudioBuffer<float> reference (3 * mainChannels, in.getNumSamples());
        reference.clear();
        for (int c = 0; c < mainChannels; ++c)
            reference.copyFrom (c, 0, in, c, 0, in.getNumSamples());
        run (same, reference, { 512, 300, 2000 });

        VornKetraAudioProcessor other;
        auto layout = other.getBusesLayout();
        const auto mainSet = mainChannels == 1 ? Set::mono() : Set::stereo();
        const auto partSet = partChannels == 1 ? Set::mono() : Set::stereo();
        layout.inputBuses.getReference (0) = mainSet;
        layout.outputBuses.getReference (0) = mainSet;
        layout.outputBuses.getReference (1) = partSet;
        layout.outputBuses.getReference (2) = partSet;
        ASSERT_TRUE (other.setBusesLayout (layout));
        other.prepareToPlay (44100, 512);
        juce::AudioBuffer<float> all (mainChannels + 2 * partChannels, in.getNumSamples());
        all.clear();
        for (int c = 0; c < mainChannels; ++c)
            all.copyFrom (c, 0, in, c, 0, in.getNumSamples());
        run (other, all, { 512, 300, 2000 });

        float mainDiff = 0.0f, partDiff = 0.0f, level = 0.0f;
        for (int i = 0; i < in.getNumSamples(); ++i)
        {
            for (int c = 0; c < mainChannels; ++c)
                mainDiff = std::max (mainDiff, std::abs (all.getSample (c, i) - reference.getSample (c, i)));
            for (int part = 0; part < 2; ++part)
            {
                // The part as the reference made it, then mixed to the other shape.
                const int refFirst = mainChannels * (1 + part);
                const float expected = mainChannels == 1
                                           ? reference.getSample (refFirst, i)
                                           : 0.5f * (reference.getSample (refFirst, i) + reference.getSample (refFirst + 1, i));
                for (int c = 0; c < partChannels; ++c)
                {
                    const float got = all.getSample (mainChannels + part * partChannels + c, i);
                    partDiff = std::max (partDiff, std::abs (got - expected));
                    level = std::max (level, std::abs (got));
                }
            }
        }
        EXPECT_EQ (mainDiff, 0.0f);
        EXPECT_LT (partDiff, 1e-6f);
        EXPECT_GT (level, 0.01f);
    }
}

// A 64-bit host gets the float path's output, converted at the edges, in any block sequence and
// with the parts on.
TEST_F (ProcessorTest, DoublePrecisionMatchesTheFloatPath)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << channels << " channels");
        const auto in = noise (channels, 30000, 9);
        VornKetraAudioProcessor floats, doubles;
        for (auto* p : { &floats, &doubles })
        {
            ASSERT_TRUE (vktest::setLayout (*p, channels, true));
            setParam (*p, "wetFreq", 300.0f);
            setParam (*p, "harmoKetraMix", 40.0f);
        }
        EXPECT_TRUE (doubles.supportsDoublePrecisionProcessing());
        doubles.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        floats.prepareToPlay (44100, 512);
        doubles.prepareToPlay (44100, 512);

        juce::AudioBuffer<float> f (3 * channels, in.getNumSamples());
        f.clear();
        for (int c = 0; c < channels; ++c)
            f.copyFrom (c, 0, in, c, 0, in.getNumSamples());
        run (floats, f, { 512, 64, 1024 });

        juce::AudioBuffer<double> d (3 * channels, in.getNumSamples());
        d.clear();
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
                d.setSample (c, i, in.getSample (c, i));
        juce::MidiBuffer midi;
        const int blocks[] = { 512, 64, 1024 };
        for (int pos = 0, b = 0; pos < d.getNumSamples(); ++b)
        {
            const int n = std::min (d.getNumSamples() - pos, blocks[b % 3]);
            juce::AudioBuffer<double> view (d.getArrayOfWritePointers(), d.getNumChannels(), pos, n);
            doubles.processBlock (view, midi);
            pos += n;
        }

        double maxDiff = 0.0;
        for (int c = 0; c < 3 * channels; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
                maxDiff = std::max (maxDiff, std::abs (d.getSample (c, i) - (double) f.getSample (c, i)));
        EXPECT_LT (maxDiff, 1e-6);
    }
}

// A value a format wrapper sets on the audio thread takes effect at once, reaches the parameter
// tree (and so every listener) on the message thread, and is in a state saved or restored
// before that.
TEST_F (ProcessorTest, HostChangesFromTheAudioThreadReachTheTreeAndTheSavedState)
{
    VornKetraAudioProcessor p;
    p.prepareToPlay (44100, 512);
    auto* wetGain = p.parameters.getParameter ("wetGain");
    ASSERT_TRUE (vornKetraSetValueFromAudioThread (*wetGain, wetGain->convertTo0to1 (-6.0f)));
    EXPECT_FLOAT_EQ (p.getParameterValues().wetGain, -6.0f);

    // Saved before the message thread ran: the state has it.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    VornKetraAudioProcessor q;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (getParam (q, "wetGain"), -6.0f);

    // Another change, then a restore of the saved state: the restore wins.
    ASSERT_TRUE (vornKetraSetValueFromAudioThread (*wetGain, wetGain->convertTo0to1 (3.0f)));
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FLOAT_EQ (p.getParameterValues().wetGain, -6.0f);
    EXPECT_FLOAT_EQ (getParam (p, "wetGain"), -6.0f);

    // The listeners hear of it from the message thread.
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        std::atomic<int> heard { 0 };
        void parameterValueChanged (int, float) override { ++heard; }
        void parameterGestureChanged (int, bool) override {}
    } listener;
    wetGain->addListener (&listener);
    ASSERT_TRUE (vornKetraSetValueFromAudioThread (*wetGain, wetGain->convertTo0to1 (1.5f)));
    EXPECT_EQ (listener.heard, 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (listener.heard, 1);
    EXPECT_FLOAT_EQ (getParam (p, "wetGain"), 1.5f);
    wetGain->removeListener (&listener);
}

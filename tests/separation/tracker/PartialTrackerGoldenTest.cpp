// Partial tracker: golden output of the whole frame path on a fixed synthetic signal, so
// that optimisations cannot change results silently.
//
// VK_REGENERATE_GOLDEN=1 rewrites tests/data/tracker_golden.txt instead of comparing.

#include "separation/tracker/TrackerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using namespace vk;


namespace
{
constexpr float sampleRate = 44100.0f;
constexpr int fftSize = 2048;
constexpr int numFrames = 50;
constexpr int envelopeStride = 16; // recorded bins of the envelopes

// Tolerances: far above float noise between compilers, far below any real change.
constexpr double freqTolerance = 1e-5;     // normalised frequency (1e-5 ≈ 0.04 mel points)
constexpr double ampTolerance = 1e-4;      // normalised dB (0.012 dB)
constexpr double envelopeToleranceDB = 0.02;
constexpr double envelopeMeanToleranceDB = 0.002;

// Building the path once into a function-local static keeps the returned pointer valid for the
// rest of the process.
const char* goldenPath()
{
    static const std::string path = std::string (VK_TEST_DATA_DIR) + "/tracker_golden.txt";
    return path.c_str();
}

// One frame of recorded output. The partials keep the order in which getPartials returned them,
// and the comparison matches them index by index, so a change in that order fails the test even if
// the set is the same.
struct FrameRecord
{
    struct P
    {
        // Stored relative to the counter value taken before the first frame, so the recording does
        // not depend on how many identities earlier tests in the process used.
        int64_t id;
        int state;
        int64_t age;
        double freq, amp;
    };
    std::vector<P> partials;
    std::vector<double> noiseDB, harmoDB; // every envelopeStride-th bin
    double noiseMeanDB = 0.0, harmoMeanDB = 0.0; // over all bins
};

// The 1e-30 floor turns an exact zero into -600 dB instead of -infinity, so one silent bin cannot
// make the mean infinite.
double toDB (float amp)
{
    return 20.0 * std::log10 (std::max ((double) amp, 1e-30));
}

// The mean covers every bin in dB, while only bins 0, 16, 32 and so on are kept. With 1025 bins
// that is bins 0 to 1024, or 65 values.
void recordEnvelope (const std::vector<float>& env, std::vector<double>* sampled, double* mean)
{
    sampled->clear();
    double sum = 0.0;
    for (size_t i = 0; i < env.size(); ++i)
    {
        sum += toDB (env[i]);
        if (i % envelopeStride == 0)
            sampled->push_back (toDB (env[i]));
    }
    *mean = sum / (double) env.size();
}

// Runs the whole frame path over one fixed signal and records each frame. The noise seed and the
// tone list must stay as they are, or the recording no longer matches.
std::vector<FrameRecord> runChain()
{
    vktest::FrameSynth synth (fftSize, 4);
    const int hop = synth.getHop();
    const std::vector<vktest::Tone> tones {
        { 220.0, 0.25, 5.5, 0.01 },
        { 587.0, 0.12, 4.2, 0.015 },
        { 1480.0, 0.06, 6.0, 0.008, 8000 },
        { 3300.0, 0.03, 0.0, 0.0, 0, 18000 },
        { 7040.0, 0.015, 5.0, 0.005 },
    };
    // The last frame, f = 49, starts at 49 * hop and reads fftSize samples, so this length is just
    // enough.
    const auto signal = vktest::renderSignal (tones, 0.003, 2024, fftSize + (numFrames - 1) * hop, sampleRate);

    PartialTracker tracker;

    tracker.prepare ({ sampleRate, fftSize, 4, fftSize });
    tracker.setThreshold (-100.0f);

    // Identities come from the process-wide counter: record them relative to its value here.
    const int64_t baseId = vktest::nextPartialId();

    std::vector<FrameRecord> records;
    std::vector<float> magns, phases, noise, harmo;
    std::vector<Partial> out;
    for (int f = 0; f < numFrames; ++f)
    {
        synth.analyse (signal.data() + f * hop, &magns, &phases);
        // The envelopes are written to noise and harmo, and the partials are then fetched
        // separately for this same frame.
        vktest::runFrame (tracker, magns, &noise, &harmo);
        out = tracker.getPartials();

        FrameRecord r;
        for (const auto& p : out)
            r.partials.push_back ({ p.id - baseId, (int) p.state, p.age, p.freq, p.amp });
        recordEnvelope (noise, &r.noiseDB, &r.noiseMeanDB);
        recordEnvelope (harmo, &r.harmoDB, &r.harmoMeanDB);
        records.push_back (std::move (r));
    }
    return records;
}

// Writes one frame line per frame, then its partial lines, then one noise line and one harmo line.
// This is the layout that readGolden parses, and the file is overwritten.
void writeGolden (const std::vector<FrameRecord>& records)
{
    std::ofstream file (goldenPath());
    file << "# Partial tracker golden data: 44.1 kHz, N = 2048, threshold -100 dB.\n"
         << "# frame <index> <numPartials> <noiseMeanDB> <harmoMeanDB>\n"
         << "# p <id - first id> <state> <age> <freq> <amp>\n"
         << "# noise|harmo <dB of every " << envelopeStride << "th bin>\n"
         << "# Regenerate with VK_REGENERATE_GOLDEN=1.\n";
    file << std::setprecision (9);
    for (size_t f = 0; f < records.size(); ++f)
    {
        const auto& r = records[f];
        file << "frame " << f << ' ' << r.partials.size() << ' ' << r.noiseMeanDB << ' ' << r.harmoMeanDB << '\n';
        for (const auto& p : r.partials)
            file << "p " << p.id << ' ' << p.state << ' ' << p.age << ' ' << p.freq << ' ' << p.amp << '\n';
        // Envelope values are written with fewer digits than partials. Six significant digits are
        // ample against the 0.02 dB tolerance. Precision goes back to 9 for the next frame line.
        file << std::setprecision (6);
        for (const auto* env : { &r.noiseDB, &r.harmoDB })
        {
            file << (env == &r.noiseDB ? "noise" : "harmo");
            for (double v : *env)
                file << ' ' << v;
            file << '\n';
        }
        file << std::setprecision (9);
    }
}

// Each frame line opens a new record. Partial and envelope lines before the first frame line are
// dropped. A missing file yields no records, which the size check in the test reports.
std::vector<FrameRecord> readGolden()
{
    std::vector<FrameRecord> records;
    std::ifstream file (goldenPath());
    std::string line;
    while (std::getline (file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in (line);
        std::string tag;
        in >> tag;
        if (tag == "frame")
        {
            size_t index, count;
            FrameRecord r;
            in >> index >> count >> r.noiseMeanDB >> r.harmoMeanDB;
            records.push_back (r);
        }
        else if (tag == "p" && ! records.empty())
        {
            FrameRecord::P p;
            in >> p.id >> p.state >> p.age >> p.freq >> p.amp;
            records.back().partials.push_back (p);
        }
        else if ((tag == "noise" || tag == "harmo") && ! records.empty())
        {
            auto& env = tag == "noise" ? records.back().noiseDB : records.back().harmoDB;
            double v;
            // Reads values until the line runs out.
            while (in >> v)
                env.push_back (v);
        }
    }
    return records;
}
} // namespace

TEST (PartialTracker, WholeFramePathMatchesTheRecording)
{
    const auto actual = runChain();

    const char* regenerate = std::getenv ("VK_REGENERATE_GOLDEN");
    // Only the exact value "1" rewrites the file. Any other value, or none, compares as usual.
    if (regenerate != nullptr && std::string (regenerate) == "1")
    {
        writeGolden (actual);
        // Skipping after the rewrite prevents the test from passing by comparing the new data with
        // itself.
        GTEST_SKIP() << "golden data rewritten: " << goldenPath();
    }

    const auto expected = readGolden();
    ASSERT_EQ (expected.size(), actual.size()) << "missing or truncated " << goldenPath();

    int totalPartials = 0, lostTracks = 0;
    for (size_t f = 0; f < actual.size(); ++f)
    {
        const auto& a = actual[f];
        const auto& e = expected[f];
        // Each ASSERT stops the test at the first mismatch, so the message names the earliest
        // frame that diverged.
        ASSERT_EQ (a.partials.size(), e.partials.size()) << "frame " << f;
        totalPartials += (int) a.partials.size();
        for (const auto& p : a.partials)
            lostTracks += p.state != (int) Partial::State::alive ? 1 : 0;
        for (size_t i = 0; i < a.partials.size(); ++i)
        {
            const auto& pa = a.partials[i];
            const auto& pe = e.partials[i];
            ASSERT_EQ (pa.id, pe.id) << "frame " << f << " partial " << i;
            ASSERT_EQ (pa.state, pe.state) << "frame " << f << " partial " << i;
            ASSERT_EQ (pa.age, pe.age) << "frame " << f << " partial " << i;
            // Frequency and amplitude allow small float differences. Identity, state and age must
            // match exactly, since they come from integer decisions.
            ASSERT_NEAR (pa.freq, pe.freq, freqTolerance) << "frame " << f << " partial " << i;
            ASSERT_NEAR (pa.amp, pe.amp, ampTolerance) << "frame " << f << " partial " << i;
        }

        // The mean tolerance is ten times tighter than the per-bin one. A small shift spread over
        // all bins shows in the mean even when each bin stays within its own tolerance.
        ASSERT_NEAR (a.noiseMeanDB, e.noiseMeanDB, envelopeMeanToleranceDB) << "frame " << f;
        ASSERT_NEAR (a.harmoMeanDB, e.harmoMeanDB, envelopeMeanToleranceDB) << "frame " << f;
        ASSERT_EQ (a.noiseDB.size(), e.noiseDB.size());
        ASSERT_EQ (a.harmoDB.size(), e.harmoDB.size());
        for (size_t k = 0; k < a.noiseDB.size(); ++k)
        {
            ASSERT_NEAR (a.noiseDB[k], e.noiseDB[k], envelopeToleranceDB) << "frame " << f << " noise bin " << k * envelopeStride;
            ASSERT_NEAR (a.harmoDB[k], e.harmoDB[k], envelopeToleranceDB) << "frame " << f << " harmo bin " << k * envelopeStride;
        }
    }

    // The recording is not trivially empty: the five tones are tracked, and lost tracks
    // show up too.
    EXPECT_GT (totalPartials, numFrames * 3);
    // Requires at least one zombie or dead partial, so the recording also covers lost tracks.
    EXPECT_GT (lostTracks, 0);
}

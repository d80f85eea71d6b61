// The built renderer over a folder of many files, as a user would run it: the outputs equal
// single-file renders whatever the number of jobs, damaged files are reported and the others go
// on, reruns skip, shards split the work, and Ctrl-C leaves only complete files.

#include "tools/RendererProcess.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using vktest::runRenderer;

// Tones with vibrato over noise, different for every seed, so the engine has partials to track.
void writeAudio (const std::string& path, int format, int channels, int rate, double seconds, unsigned seed)
{
    SF_INFO info {};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
    ASSERT_NE (f, nullptr) << path << ": " << sf_strerror (nullptr);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    const double f0 = 110.0 * (1.0 + seed % 12 / 12.0);
    const auto frames = (size_t) (seconds * rate);
    std::vector<float> data (frames * (size_t) channels);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
        phase += 2.0 * M_PI * f0 * (1.0 + 0.01 * std::sin (2.0 * M_PI * 5.0 * (double) i / rate)) / rate;
        for (int c = 0; c < channels; ++c)
            data[i * (size_t) channels + (size_t) c] =
                (float) (0.2 * std::sin (phase) + 0.1 * std::sin (3.0 * phase + c)) + noise (rng);
    }
    ASSERT_EQ (sf_writef_float (f, data.data(), (sf_count_t) frames), (sf_count_t) frames);
    sf_close (f);
}

// Every regular file under a folder, by its path relative to it.
std::map<std::string, std::string> filesUnder (const std::string& folder)
{
    std::map<std::string, std::string> files;
    if (! fs::exists (folder))
        return files;
    for (const auto& e : fs::recursive_directory_iterator (folder))
        if (e.is_regular_file())
            files[fs::relative (e.path(), folder).string()] = vktest::readBytes (e.path());
    return files;
}

// What a file holds as sound: its format and every sample exactly (float and integer samples
// up to 24 bits are exact as doubles). Headers may differ: a float WAV's PEAK chunk has a time.
struct Sound
{
    int format = 0, channels = 0, rate = 0;
    std::vector<double> samples;
    bool operator== (const Sound& o) const
    {
        return format == o.format && channels == o.channels && rate == o.rate && samples == o.samples;
    }
};

Sound soundOf (const std::string& path)
{
    Sound sound;
    SF_INFO info {};
    SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return sound;
    sound = { info.format, info.channels, info.samplerate, std::vector<double> ((size_t) (info.frames * info.channels)) };
    sound.samples.resize ((size_t) sf_readf_double (f, sound.samples.data(), info.frames) * (size_t) info.channels);
    sf_close (f);
    return sound;
}

// The relative paths of the files under a folder whose sound is not as expected, or that are
// missing or extra.
std::vector<std::string> differences (const std::string& folder, const std::map<std::string, Sound>& expected)
{
    std::vector<std::string> wrong;
    const auto files = filesUnder (folder);
    for (const auto& [name, bytes] : files)
        if (expected.count (name) == 0 || ! (soundOf (folder + "/" + name) == expected.at (name)))
            wrong.push_back (name);
    for (const auto& [name, sound] : expected)
        if (files.count (name) == 0)
            wrong.push_back (name + " (missing)");
    return wrong;
}

std::map<std::string, Sound> soundsUnder (const std::string& folder)
{
    std::map<std::string, Sound> sounds;
    for (const auto& [name, bytes] : filesUnder (folder))
        sounds[name] = soundOf (folder + "/" + name);
    return sounds;
}

int linesWith (const std::string& output, const std::string& part)
{
    int count = 0;
    for (size_t start = 0; start < output.size();)
    {
        const auto end = std::min (output.find ('\n', start), output.size());
        if (output.substr (start, end - start).find (part) != std::string::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

// Forty short files of mixed formats in three levels of folders: mono and stereo; 16-bit,
// 24-bit and float; WAV, FLAC and AIFF; two damaged (a cut WAV, noise named .flac) and one a
// link to another.
struct Library
{
    vktest::TempFolder dir;
    std::string root = dir / "lib";
    std::vector<std::string> good; // relative paths of the files that render

    Library()
    {
        struct Kind
        {
            const char* ext;
            int format, channels, rate;
        };
        const Kind kinds[] = {
            { ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100 },   { ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000 },
            { ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000 },    { ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100 },
            { ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000 }, { ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 44100 },
            { ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 48000 },
        };
        const char* folders[] = { "", "sub/", "sub/deeper/" };
        fs::create_directories (root + "/sub/deeper");
        for (int i = 0; i < 37; ++i)
        {
            const auto& k = kinds[i % 7];
            char name[64];
            std::snprintf (name, sizeof (name), "%stake-%02d%s", folders[i % 3], i, k.ext);
            writeAudio (root + "/" + name, k.format, k.channels, k.rate, 0.2, (unsigned) i);
            good.push_back (name);
        }
        // Its header promises twice the samples it holds.
        writeAudio (root + "/take-03-cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.2, 99);
        fs::resize_file (root + "/take-03-cut.wav", fs::file_size (root + "/take-03-cut.wav") / 2);
        std::mt19937 rng (7);
        std::string noise (20000, '\0');
        for (auto& c : noise)
            c = (char) rng();
        vktest::writeBytes (root + "/sub/take-20-noise.flac", noise);
        fs::create_symlink ("../take-00.wav", root + "/sub/link.wav");
        good.push_back ("sub/link.wav");
    }
};

const std::vector<std::string> parameters { "--harmoKetraMix", "70", "--random-blocks", "11" };

std::vector<std::string> batch (const std::string& out, const std::vector<std::string>& more, const std::string& in)
{
    auto args = parameters;
    args.insert (args.end(), { "--output-dir", out, "--recursive" });
    args.insert (args.end(), more.begin(), more.end());
    args.push_back (in);
    return args;
}
} // namespace

TEST (BatchRender, EqualsSingleFileRendersAtAnyJobCountAndReportsDamagedFiles)
{
    Library lib;
    for (const auto& name : lib.good)
    {
        auto args = parameters;
        const auto out = lib.dir / ("single/" + name);
        fs::create_directories (fs::path (out).parent_path());
        args.insert (args.end(), { "--quiet", lib.root + "/" + name, out });
        ASSERT_EQ (runRenderer (args).exitCode, 0) << name;
    }
    const auto expected = soundsUnder (lib.dir / "single");
    ASSERT_EQ (expected.size(), 38u);

    for (const auto jobs : { "1", "4" })
    {
        SCOPED_TRACE (std::string ("--jobs ") + jobs);
        const auto out = lib.dir / ("out" + std::string (jobs));
        const auto r = runRenderer (batch (out, { "--jobs", jobs }, lib.root));
        EXPECT_EQ (r.exitCode, 1) << r.output;
        // Nothing more either: no temporaries, nothing for the damaged files.
        EXPECT_EQ (differences (out, expected), std::vector<std::string>());
        EXPECT_EQ (linesWith (r.output, "take-03-cut.wav' ends before its declared length"), 1) << r.output;
        EXPECT_EQ (linesWith (r.output, "cannot read '" + lib.root + "/sub/take-20-noise.flac'"), 1) << r.output;
        EXPECT_EQ (linesWith (r.output, "] rendered "), 38) << r.output;
        EXPECT_EQ (linesWith (r.output, "38 rendered, 0 skipped, 2 failed"), 1) << r.output;
    }

    // The stems of each input, in a folder of its own, equal a single render's stems.
    const auto stems = lib.dir / "stems";
    auto args = parameters;
    args.insert (args.end(), { "--output-dir", stems, "--stems", "--jobs", "3", lib.root + "/sub/deeper" });
    const auto r = runRenderer (args);
    EXPECT_EQ (r.exitCode, 0) << r.output;
    for (const auto& name : lib.good)
    {
        if (name.rfind ("sub/deeper/", 0) != 0)
            continue;
        const auto file = name.substr (11);
        auto single = parameters;
        const auto folder = lib.dir / ("single-stems/" + file.substr (0, file.find ('.')) + "-stems");
        single.insert (single.end(), { "--quiet", "--stems", folder, lib.root + "/" + name });
        ASSERT_EQ (runRenderer (single).exitCode, 0) << name;
    }
    const auto expectedStems = soundsUnder (lib.dir / "single-stems");
    EXPECT_EQ (expectedStems.size(), 12u * 3u);
    EXPECT_EQ (differences (stems, expectedStems), std::vector<std::string>());
}

TEST (BatchRender, RerunSkipsEverythingQuietlyAndForceRendersAgain)
{
    Library lib;
    const auto out = lib.dir / "out";
    ASSERT_EQ (runRenderer (batch (out, {}, lib.root)).exitCode, 1);
    const auto first = soundsUnder (out);
    ASSERT_EQ (first.size(), 38u);
    struct stat before {};
    ASSERT_EQ (stat ((out + "/take-00.wav").c_str(), &before), 0);

    // Quiet: the damaged files and the summary only.
    const auto rerun = runRenderer (batch (out, { "--quiet" }, lib.root));
    EXPECT_EQ (rerun.exitCode, 1);
    EXPECT_EQ (linesWith (rerun.output, "0 rendered, 38 skipped, 2 failed"), 1) << rerun.output;
    EXPECT_EQ (linesWith (rerun.output, ""), 3) << rerun.output;
    struct stat after {};
    ASSERT_EQ (stat ((out + "/take-00.wav").c_str(), &after), 0);
    EXPECT_EQ (after.st_ino, before.st_ino);
    EXPECT_EQ (after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // A lost output is rendered again; the rest are skipped.
    fs::remove (out + "/sub/deeper/take-05.flac");
    const auto resumed = runRenderer (batch (out, {}, lib.root));
    EXPECT_EQ (linesWith (resumed.output, "1 rendered, 37 skipped, 2 failed"), 1) << resumed.output;
    EXPECT_EQ (differences (out, first), std::vector<std::string>());

    const auto forced = runRenderer (batch (out, { "--force", "--jobs", "2" }, lib.root));
    EXPECT_EQ (linesWith (forced.output, "38 rendered, 0 skipped, 2 failed"), 1) << forced.output;
    ASSERT_EQ (stat ((out + "/take-00.wav").c_str(), &after), 0);
    EXPECT_NE (after.st_ino, before.st_ino); // a new file, renamed into place
    EXPECT_EQ (differences (out, first), std::vector<std::string>());
}

TEST (BatchRender, OutputFolderInsideTheInputsIsNeverRead)
{
    Library lib;
    const auto out = lib.root + "/sub/rendered";
    for (const auto* more : { "--jobs=2", "--force" })
    {
        const auto r = runRenderer (batch (out, { more }, lib.root));
        EXPECT_EQ (linesWith (r.output, "38 rendered, 0 skipped, 2 failed"), 1) << r.output;
        EXPECT_EQ (filesUnder (out).size(), 38u);
        EXPECT_FALSE (fs::exists (out + "/sub/rendered"));
    }
}

TEST (BatchRender, ShardsCoverEachInputExactlyOnce)
{
    Library lib;
    std::map<std::string, int> rendered;
    int failures = 0;
    for (int k = 0; k < 3; ++k)
    {
        const auto out = lib.dir / ("shard" + std::to_string (k));
        const auto r = runRenderer (batch (out, { "--shard", std::to_string (k) + "/3" }, lib.root));
        failures += linesWith (r.output, "error: ");
        const auto files = filesUnder (out);
        EXPECT_GE (files.size(), 11u); // an even share
        for (const auto& [name, bytes] : files)
            ++rendered[name];
    }
    EXPECT_EQ (failures, 2);
    EXPECT_EQ (rendered.size(), 38u);
    for (const auto& [name, count] : rendered)
        EXPECT_EQ (count, 1) << name;
}

TEST (BatchRender, FailFastStopsAtTheFirstFailure)
{
    Library lib;
    const auto out = lib.dir / "out";
    const auto r = runRenderer (batch (out, { "--fail-fast", "--jobs", "1" }, lib.root));
    EXPECT_EQ (r.exitCode, 1);
    // One at a time in sorted order: the files before the first damaged one render.
    const auto firstDamaged = lib.root + "/sub/take-20-noise.flac";
    size_t before = 0;
    for (const auto& name : lib.good)
        before += lib.root + "/" + name < firstDamaged ? 1 : 0;
    ASSERT_EQ (before, 20u);
    EXPECT_EQ (filesUnder (out).size(), before);
    EXPECT_EQ (linesWith (r.output, "20 rendered, 0 skipped, 1 failed, 19 not rendered"), 1) << r.output;
    EXPECT_TRUE (lib.dir.leftoverTemporaries().empty());
}

// An output may never be an input, and two inputs never write one file: such a batch is refused
// before any work, with one line.
TEST (BatchRender, ConflictsAreRefusedBeforeAnyWork)
{
    Library lib;
    fs::create_directories (lib.dir / "other");
    fs::copy_file (lib.root + "/take-00.wav", lib.dir / "other/take-00.wav");
    fs::create_directory_symlink ("lib", lib.dir / "alias");
    struct Case
    {
        std::vector<std::string> args;
        const char* errorPart;
        bool beforeWork = true; // one line, the error alone
    };
    const Case cases[] = {
        { { "--output-dir", lib.root, lib.root + "/take-00.wav" }, "is an input of this batch" },
        { { "--output-dir", lib.dir / "alias/sub", lib.root + "/take-00.wav", lib.root + "/sub/take-01.wav" },
          "is an input of this batch" },
        { { "--output-dir", lib.root + "/sub", lib.root + "/sub/link.wav" }, "is an input of this batch" },
        { { "--output-dir", lib.dir / "out", lib.root + "/take-00.wav", lib.dir / "other/take-00.wav" }, "would both be written" },
        { { "--output-dir", lib.root + "/take-00.wav", lib.root }, "is not a folder" },
        // Not a conflict: the missing file fails alone.
        { { "--output-dir", lib.dir / "out", lib.dir / "missing.wav" }, "cannot open", false },
    };
    const auto before = filesUnder (lib.dir.path());
    for (const auto& c : cases)
    {
        const auto r = runRenderer (c.args);
        SCOPED_TRACE (::testing::PrintToString (c.args));
        EXPECT_EQ (r.exitCode, 1);
        EXPECT_NE (r.output.find (c.errorPart), std::string::npos) << r.output;
        EXPECT_EQ (vktest::isOneLineError (r.output), c.beforeWork) << r.output;
        EXPECT_TRUE (filesUnder (lib.dir.path()) == before);
        if (c.beforeWork)
        {
            EXPECT_FALSE (fs::exists (lib.dir / "out"));
        }
    }
}

// Ctrl-C in the middle: the temporaries of every running job go, the files finished before it
// stay complete, and a rerun finishes the batch.
TEST (BatchRender, InterruptLeavesNoTemporariesAndOnlyCompleteOutputs)
{
    vktest::TempFolder dir;
    const auto lib = dir / "lib";
    fs::create_directories (lib);
    for (unsigned i = 0; i < 12; ++i)
        writeAudio (lib + "/long-" + std::to_string (10 + i) + ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 4.0, i);
    const std::vector<std::string> args { "--quiet", "--stems", "--jobs", "2", lib };

    auto run = [&] (const std::string& out, int signalAfterMs)
    {
        auto a = args;
        a.insert (a.begin(), { "--output-dir", out });
        vktest::RunOptions options;
        options.signalAfterMs = signalAfterMs;
        return runRenderer (a, options);
    };
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ (run (dir / "full", -1).exitCode, 0);
    const auto fullMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    const auto full = filesUnder (dir / "full");
    ASSERT_EQ (full.size(), 36u);

    int interrupted = 0, partial = 0;
    for (const double at : { 0.2, 0.5, 0.8 })
    {
        const auto out = dir / ("cut" + std::to_string (at));
        const auto r = run (out, (int) (at * fullMs));
        SCOPED_TRACE (at);
        EXPECT_TRUE (r.signal == SIGINT || r.exitCode == 0) << r.output;
        EXPECT_TRUE (dir.leftoverTemporaries().empty());
        const auto files = filesUnder (out);
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE (bytes == full.at (name)) << name << " is not complete"; // 16-bit WAV: no time in it
        if (r.signal == SIGINT)
        {
            ++interrupted;
            partial += files.size() > 0 && files.size() < full.size() ? 1 : 0;
            // Every stem folder holds all three stems or none.
            for (const auto& [name, bytes] : files)
                EXPECT_EQ (files.count (fs::path (name).parent_path() / "ketra.wav"), 1u) << name;
        }
        EXPECT_EQ (run (out, -1).exitCode, 0);
        EXPECT_TRUE (filesUnder (out) == full);
    }
    EXPECT_GE (interrupted, 2);
    EXPECT_GE (partial, 1);
}

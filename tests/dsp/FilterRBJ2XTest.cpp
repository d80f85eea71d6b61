#include "dsp/FilterRBJ2X.h"

#include "FilterResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using namespace vk;

using FilterResponse::defaultQ;
using FilterResponse::dftAt;
using FilterResponse::impulseResponse;
using FilterResponse::rbjResponse;
using FilterResponse::whiteNoise;

namespace
{
using Type = FilterRBJ2X::Type;

constexpr Type bothTypes[] = { Type::lowPass, Type::highPass };

// The cookbook table's index of a type, as the reference formulas take it.
int cookbookIndex (Type type)
{
    return type == Type::lowPass ? 0 : 1;
}
constexpr int cookbookAllPass = 5;

std::vector<float> responseOf (FilterRBJ2X& f, int length)
{
    return impulseResponse ([&f] (float x) { return f.process (x); }, length);
}

// Amplitude of the component at freqHz, over a whole number of its periods.
double amplitudeAt (const std::vector<float>& y, int start, int length, double freqHz, double sampleRate)
{
    std::vector<float> part (y.begin() + start, y.begin() + start + length);
    return 2.0 * std::abs (dftAt (part, freqHz, sampleRate)) / length;
}
} // namespace

// Each type against two cookbook sections evaluated in long double, plus a few values that
// follow from the formulas directly (so that a shared misreading of the table still shows).
TEST (FilterRBJ2X, IsTwoIdenticalCookbookSectionsInSeries)
{
    const double fs = 44100.0, fc = 2500.0;
    for (Type type : bothTypes)
    {
        FilterRBJ2X filter (type, (float) fs, (float) fc);
        const auto h = responseOf (filter, 8192);
        for (double f : FilterResponse::logFrequencies (20.0, 21000.0, 25))
        {
            const auto section = rbjResponse (cookbookIndex (type), fs, fc, defaultQ, f);
            EXPECT_LT (std::abs (dftAt (h, f, fs) - section * section), 1e-6)
                << "type " << cookbookIndex (type) << " at " << f << " Hz";
        }
    }

    struct Anchor
    {
        Type type;
        double freq, magnitude;
    };
    const Anchor anchors[] = {
        { Type::lowPass, fc, 0.707 * 0.707 }, // each section's gain at the cutoff is Q, 0.707 by default
        { Type::highPass, fc, 0.707 * 0.707 },
        { Type::lowPass, 30.0, 1.0 },
        { Type::highPass, 21000.0, 1.0 },
    };
    for (const auto& a : anchors)
    {
        FilterRBJ2X filter (a.type, (float) fs, (float) fc);
        EXPECT_NEAR (std::abs (dftAt (responseOf (filter, 8192), a.freq, fs)), a.magnitude, 1e-3)
            << "type " << cookbookIndex (a.type) << " at " << a.freq << " Hz";
    }
}

// The property the crossover relies on: LR4 low-pass + high-pass = second-order all-pass.
// With Q = 0.707 instead of 1/sqrt(2) the identity is off by up to 1 - 2 x 0.707^2 = 3.02e-4
// (at the cutoff, where each band has magnitude 0.707^2); the measured sum must also match the
// analytic one closely, down at 20 Hz too, where single-precision coefficients and memories
// are off by 6e-3 at 44.1 kHz and 0.3 at 192 kHz.
TEST (FilterRBJ2X, LowPassPlusHighPassIsTheSecondOrderAllPass)
{
    struct Case
    {
        float sampleRate, cutoff;
    };
    const Case cases[] = {
        { 44100.0f, 1000.0f }, { 48000.0f, 10000.0f }, { 44100.0f, 20000.0f }, { 44100.0f, 20.0f }, { 192000.0f, 20.0f },
    };
    const double toAllPass = 3.1e-4, toAnalytic = 1e-6;

    for (const auto& c : cases)
    {
        FilterRBJ2X lowPass (Type::lowPass, c.sampleRate, c.cutoff);
        FilterRBJ2X highPass (Type::highPass, c.sampleRate, c.cutoff);

        const int length = 1 << 16;
        const auto sum = impulseResponse ([&] (float x) { return lowPass.process (x) + highPass.process (x); }, length);

        auto frequencies = FilterResponse::logFrequencies (5.0, c.sampleRate * 0.499, 60);
        frequencies.push_back (c.cutoff);
        for (double f : frequencies)
        {
            const auto measured = dftAt (sum, f, c.sampleRate);
            const auto lp = rbjResponse (0, c.sampleRate, c.cutoff, defaultQ, f);
            const auto hp = rbjResponse (1, c.sampleRate, c.cutoff, defaultQ, f);
            const auto ap = rbjResponse (cookbookAllPass, c.sampleRate, c.cutoff, defaultQ, f);
            EXPECT_LT (std::abs (measured - ap), toAllPass) << c.cutoff << " Hz, at " << f;
            EXPECT_LT (std::abs (measured - (lp * lp + hp * hp)), toAnalytic) << c.cutoff << " Hz, at " << f;
        }
    }
}

TEST (FilterRBJ2X, HighPassAt20HzPassesOneKilohertzAndRemovesDC)
{
    const double fs = 44100.0;
    FilterRBJ2X sineFilter (Type::highPass, (float) fs, 20.0f);
    std::vector<float> y ((size_t) fs);
    for (size_t n = 0; n < y.size(); ++n)
        y[n] = sineFilter.process ((float) std::sin (2.0 * FilterResponse::pi * 1000.0 * (double) n / fs));

    const double gainDB = 20.0 * std::log10 (amplitudeAt (y, 22050, 4410, 1000.0, fs));
    EXPECT_NEAR (gainDB, 0.0, 0.001);

    FilterRBJ2X dcFilter (Type::highPass, (float) fs, 20.0f);
    float last = 1.0f;
    for (int n = 0; n < 44100; ++n)
        last = dcFilter.process (1.0f);
    EXPECT_LT (std::abs (last), 1e-6f);
}

// Whole vectors, vectors of odd lengths and single samples give bit-identical output.
TEST (FilterRBJ2X, BlockFormEqualsPerSampleForm)
{
    const auto x = whiteNoise (1500, 3);
    const int blockSizes[] = { 1, 7, 512, 33, 947 };

    for (Type type : bothTypes)
    {
        FilterRBJ2X perSample (type, 44100.0f, 700.0f), block (type, 44100.0f, 700.0f);
        std::vector<float> expected (x.size());
        for (size_t n = 0; n < x.size(); ++n)
            expected[n] = perSample.process (x[n]);

        std::vector<float> got;
        size_t pos = 0;
        for (int i = 0; pos < x.size(); ++i)
        {
            const size_t len = std::min ((size_t) blockSizes[i % 5], x.size() - pos);
            std::vector<float> buf (x.begin() + (long) pos, x.begin() + (long) (pos + len));
            block.process (buf);
            got.insert (got.end(), buf.begin(), buf.end());
            pos += len;
        }
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_EQ (got[n], expected[n]) << "type " << cookbookIndex (type) << " sample " << n;
    }
}

TEST (FilterRBJ2X, ProcessManyEqualsEachFilterOnItsOwn)
{
    const int numSamples = 777;
    for (int numFilters = 1; numFilters <= 7; ++numFilters)
    {
        std::vector<std::unique_ptr<FilterRBJ2X>> lanes, singles;
        std::vector<std::vector<float>> inputs, outputs;
        for (int i = 0; i < numFilters; ++i)
        {
            const Type type = i % 2 == 0 ? Type::lowPass : Type::highPass;
            const float cutoff = 100.0f + 900.0f * (float) i;
            lanes.push_back (std::make_unique<FilterRBJ2X> (type, 48000.0f, cutoff));
            singles.push_back (std::make_unique<FilterRBJ2X> (type, 48000.0f, cutoff));
            inputs.push_back (whiteNoise (numSamples, 100u + (unsigned) i));
            outputs.emplace_back ((size_t) numSamples);
        }

        std::vector<FilterRBJ2X*> f;
        std::vector<const float*> in;
        std::vector<float*> out;
        for (int i = 0; i < numFilters; ++i)
        {
            f.push_back (lanes[(size_t) i].get());
            in.push_back (inputs[(size_t) i].data());
            out.push_back (outputs[(size_t) i].data());
        }

        // Two calls, so that the memories carry over from one block to the next.
        for (int rep = 0; rep < 2; ++rep)
        {
            FilterRBJ2X::processMany (f.data(), in.data(), out.data(), numFilters, numSamples);
            for (int i = 0; i < numFilters; ++i)
            {
                std::vector<float> expected = inputs[(size_t) i];
                singles[(size_t) i]->process (expected);
                for (int n = 0; n < numSamples; ++n)
                    ASSERT_EQ (outputs[(size_t) i][(size_t) n], expected[(size_t) n])
                        << numFilters << " filters, filter " << i << " sample " << n << " pass " << rep;
            }
        }
    }
}

// A cutoff moved while a sine runs: the memories are kept, so the output moves on smoothly.
TEST (FilterRBJ2X, RunningCutoffChangeContinuesWithoutClick)
{
    const double fs = 48000.0, freq = 200.0;
    const double sineStep = 2.0 * FilterResponse::pi * freq / fs; // largest step of the unit sine

    // Each sweeps a decade on the side of its cutoff that keeps the sine in the pass band.
    struct Sweep
    {
        Type type;
        double lowestCutoff;
    };
    for (const Sweep sweep : { Sweep { Type::lowPass, 500.0 }, Sweep { Type::highPass, 10.0 } })
    {
        FilterRBJ2X filter (sweep.type, (float) fs, (float) sweep.lowestCutoff);
        FilterRBJ2X* f = &filter;
        std::vector<float> y;
        std::vector<float> block (64);
        for (int b = 0; b < 300; ++b)
        {
            // Up a decade and back, one step per block, after a settling time.
            if (b >= 100)
            {
                const double t = (double) (b - 100) / 200.0;
                f->setCutoffFreq ((float) (sweep.lowestCutoff * std::pow (10.0, std::sin (FilterResponse::pi * t))));
            }
            for (size_t n = 0; n < block.size(); ++n)
                block[n] = (float) std::sin (sineStep * (double) (y.size() + n));
            f->process (block);
            y.insert (y.end(), block.begin(), block.end());
        }

        double maxStep = 0.0;
        for (size_t n = 100 * 64; n < y.size(); ++n)
            maxStep = std::max (maxStep, (double) std::abs (y[n] - y[n - 1]));
        EXPECT_LT (maxStep, 1.5 * sineStep) << "type " << cookbookIndex (sweep.type); // a cleared memory would jump by about 1
    }

    // A small change of cutoff leaves the output close to that of an unchanged filter; a
    // cleared memory would restart the filter's transient from zero.
    FilterRBJ2X moved (Type::lowPass, (float) fs, 1000.0f), fixed (Type::lowPass, (float) fs, 1000.0f);
    double worst = 0.0;
    for (int n = 0; n < 4800; ++n)
    {
        if (n == 2400)
            moved.setCutoffFreq (1002.0f);
        const float x = (float) std::sin (sineStep * n);
        const float a = moved.process (x), b = fixed.process (x);
        if (n >= 2400)
            worst = std::max (worst, (double) std::abs (a - b));
    }
    EXPECT_LT (worst, 0.01);
}

TEST (FilterRBJ2X, CopyStartsFromZeroWithDefaultQuality)
{
    const auto x = whiteNoise (300, 5);

    for (Type type : bothTypes)
    {
        FilterRBJ2X original (type, 44100.0f, 1200.0f);
        original.setQFactor (3.0f);
        for (float s : x)
            original.process (s);

        FilterRBJ2X copy (original), fresh (type, 44100.0f, 1200.0f);
        EXPECT_EQ (responseOf (copy, 512), responseOf (fresh, 512)) << "type " << cookbookIndex (type);
    }
}

// Cutoffs at or above Nyquist (the wet-band limit reaches 20 kHz at any sample rate) are
// held just below it; absurd settings still give a stable filter.
TEST (FilterRBJ2X, CutoffsAboveNyquistAndBadSettingsStayStable)
{
    const auto x = whiteNoise (32000, 9);

    // At 32 kHz, 20 kHz and 16 kHz act as the highest cutoff allowed, 0.46 x 32000.
    for (float cutoff : { 16000.0f, 20000.0f, 1.0e6f })
    {
        FilterRBJ2X above (Type::lowPass, 32000.0f, cutoff), atLimit (Type::lowPass, 32000.0f, 14720.0f);
        EXPECT_EQ (responseOf (above, 256), responseOf (atLimit, 256)) << cutoff;
    }

    struct Settings
    {
        Type type;
        float sampleRate, cutoff, q;
    };
    const Type lp = Type::lowPass, hp = Type::highPass;
    const Settings bad[] = {
        { lp, 32000.0f, 20000.0f, 0.707f }, { hp, 32000.0f, 20000.0f, 0.707f }, { hp, 22050.0f, 20000.0f, 0.707f },
        { lp, 44100.0f, 0.0f, 0.707f },     { hp, 44100.0f, -50.0f, 0.707f },   { lp, 44100.0f, NAN, 0.707f },
        { lp, 0.0f, 1000.0f, 0.707f },      { hp, -44100.0f, 1000.0f, 0.707f }, { lp, 44100.0f, 1000.0f, 0.0f },
        { hp, 44100.0f, 1000.0f, -1.0f },   { lp, 44100.0f, 1000.0f, NAN },
    };
    for (const auto& s : bad)
    {
        FilterRBJ2X filter (s.type, s.sampleRate, s.cutoff);
        filter.setQFactor (s.q);
        double peak = 0.0;
        for (float v : x)
        {
            const float y = filter.process (v);
            ASSERT_TRUE (std::isfinite (y)) << "type " << cookbookIndex (s.type) << " sr " << s.sampleRate << " fc " << s.cutoff;
            peak = std::max (peak, (double) std::abs (y));
        }
        EXPECT_LT (peak, 100.0) << "type " << cookbookIndex (s.type) << " sr " << s.sampleRate << " fc " << s.cutoff << " q " << s.q;
    }
}

#pragma once

#include "tests/clap/ClapTestHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace vktest::clap
{
constexpr double rate = 44100.0;

// The built module, loaded once for the test program, as a host keeps it loaded.
class ClapTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { module = std::make_unique<Module> (VK_CLAP_MODULE); }
    static void TearDownTestSuite() { module.reset(); }
    void SetUp() override { ASSERT_NE (module->factory(), nullptr) << module->error(); }

    static inline std::unique_ptr<Module> module;
};

// Planar stereo (or mono) audio the test owns, with the pointer lists process takes.
struct Audio
{
    Audio (int channels, size_t length) : samples ((size_t) channels, std::vector<float> (length, 0.0f)) {}

    std::vector<float*> at (size_t offset)
    {
        std::vector<float*> p;
        for (auto& c : samples)
            p.push_back (c.data() + offset);
        return p;
    }

    std::vector<std::vector<float>> samples;
};

inline Audio noise (int channels, size_t length, unsigned seed)
{
    Audio a (channels, length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-0.3f, 0.3f);
    for (auto& c : a.samples)
        for (auto& s : c)
            s = u (rng);
    return a;
}

// Runs the whole input through the instance in blocks of the given sizes (cycled), in place
// of a copy it returns.
inline Audio render (Instance& instance, const Audio& input, const std::vector<uint32_t>& blockSizes)
{
    Audio out = input;
    Audio in = input;
    const size_t length = input.samples[0].size();
    size_t pos = 0;
    for (size_t b = 0; pos < length; ++b)
    {
        const auto n = (uint32_t) std::min<size_t> (blockSizes[b % blockSizes.size()], length - pos);
        EXPECT_EQ (instance.process (in.at (pos), out.at (pos), n), CLAP_PROCESS_CONTINUE);
        pos += n;
    }
    return out;
}

// A parameter's id by its name; a failure when there is none.
inline clap_id param (const Instance& instance, const std::string& name)
{
    const auto id = instance.paramId (name);
    if (! id)
        ADD_FAILURE() << "no parameter " << name;
    return id.value_or (CLAP_INVALID_ID);
}

inline float maxDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float m = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        m = std::max (m, std::abs (a[i] - b[i]));
    return m;
}
} // namespace vktest::clap

#include "renderer/RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vk
{
namespace
{
struct ParamSpec
{
    const char* id;
    float lo, hi;
    bool isSwitch;
};

const ParamSpec paramSpecs[] = {
    { "threshold", -120.0f, 0.0f, false },
    { "harmoKetraMix", -100.0f, 100.0f, false },
    { "outGain", -12.0f, 12.0f, false },
    { "smartResynth", 0.0f, 1.0f, true },
    { "wetFreq", 20.0f, 20000.0f, false },
    { "wetGain", -12.0f, 12.0f, false },
};

bool parseNumber (const std::string& text, double& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod (text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite (out);
}

std::string formatRange (const ParamSpec& p)
{
    auto num = [] (float v)
    {
        std::string s = std::to_string (v);
        s.erase (s.find_last_not_of ('0') + 1);
        if (! s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    };
    return num (p.lo) + " to " + num (p.hi);
}
} // namespace

std::string RenderOptions::usage()
{
    return "usage: vorn-ketra [options] INPUT OUTPUT\n"
           "       vorn-ketra [options] --demo OUTPUT\n"
           "Renders an audio file (WAV or AIFF, mono or stereo) through Vorn Ketra.\n"
           "The output has the input's format, rate, channels and length, aligned sample for sample.\n"
           "\n"
           "Parameters (defaults in brackets):\n"
           "  --threshold DB        detection threshold, -120 to 0 [-100]\n"
           "  --harmoKetraMix PCT   -100 harmonic only, 0 untouched, 100 ketra only [0]\n"
           "  --smartResynth on|off Wiener soft masks (more latency) [off]\n"
           "  --wetFreq HZ          below this frequency the signal stays dry, 20 to 20000 [20]\n"
           "  --wetGain DB          gain of the processed band, -12 to 12 [0]\n"
           "  --outGain DB          output gain, -12 to 12 [0]\n"
           "Other options:\n"
           "  --demo                render the built-in demo signal instead of an input file\n"
           "  --stems DIR           also write harmonic.wav, ketra.wav and output.wav into DIR\n"
           "  --block-size N        host block size, 1 to 65536 [512]\n"
           "  --random-blocks SEED  feed blocks of random length 1 to 4096\n"
           "  --force               overwrite existing output files\n"
           "  --quiet               no progress bar\n"
           "  --help                this text\n";
}

RenderOptions::ParseResult RenderOptions::parse (const std::vector<std::string>& args)
{
    RenderOptions o;
    std::vector<std::string> positional;

    auto fail = [] (const std::string& message) { return ParseResult { std::nullopt, message }; };

    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        auto needValue = [&] (std::string& value) -> bool
        {
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };

        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--demo")
            o.demo = true;
        else if (a == "--force")
            o.force = true;
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--stems")
        {
            if (! needValue (o.stemsDir) || o.stemsDir.empty())
                return fail ("--stems needs a folder");
        }
        else if (a == "--block-size" || a == "--random-blocks")
        {
            std::string text;
            double v = 0;
            if (! needValue (text) || ! parseNumber (text, v) || v != std::floor (v))
                return fail (a + " needs a whole number, got '" + text + "'");
            if (a == "--block-size")
            {
                if (v < 1 || v > 65536)
                    return fail ("--block-size must be 1 to 65536, got " + text);
                o.blockSize = (int) v;
            }
            else
            {
                if (v < 0 || v > 4294967295.0)
                    return fail ("--random-blocks needs a seed from 0 to 4294967295, got " + text);
                o.randomBlocksSeed = (unsigned) v;
            }
        }
        else if (a.rfind ("--", 0) == 0)
        {
            const std::string id = a.substr (2);
            const ParamSpec* spec = nullptr;
            for (const auto& p : paramSpecs)
                if (id == p.id)
                    spec = &p;
            if (spec == nullptr)
                return fail ("unknown option " + a + " (see --help)");

            std::string text;
            if (! needValue (text))
                return fail (a + " needs a value");
            if (spec->isSwitch)
            {
                if (text == "on" || text == "1" || text == "true")
                    o.parameters[id] = 1.0f;
                else if (text == "off" || text == "0" || text == "false")
                    o.parameters[id] = 0.0f;
                else
                    return fail (a + " must be on or off, got '" + text + "'");
            }
            else
            {
                double v = 0;
                if (! parseNumber (text, v))
                    return fail (a + " needs a number, got '" + text + "'");
                if (v < spec->lo || v > spec->hi)
                    return fail (a + " must be " + formatRange (*spec) + ", got " + text);
                o.parameters[id] = (float) v;
            }
        }
        else
            positional.push_back (a);
    }

    if (o.help)
        return { o, {} };

    // With --stems the main output file is optional.
    const size_t inputs = o.demo ? 0 : 1;
    const bool outputOptional = ! o.stemsDir.empty();
    if (positional.size() < inputs + (outputOptional ? 0 : 1) || positional.size() > inputs + 1)
        return fail (o.demo ? "--demo takes one output file (see --help)"
                            : "expected an input and an output file (see --help)");
    if (! o.demo)
        o.inputPath = positional[0];
    if (positional.size() > inputs)
        o.outputPath = positional[inputs];
    return { o, {} };
}
} // namespace vk

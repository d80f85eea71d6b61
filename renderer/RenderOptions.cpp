#include "renderer/RenderOptions.h"

#include "engine/EngineParameters.h"
#include "engine/FactoryPresets.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vk
{
namespace
{
bool parseNumber (const std::string& text, double& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod (text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite (out);
}

std::string num (double v)
{
    std::string s = std::to_string (v);
    s.erase (s.find_last_not_of ('0') + 1);
    if (! s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

std::string text (std::string_view s)
{
    return std::string (s);
}

std::string lowerCase (std::string_view s)
{
    std::string lower (s);
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return lower;
}

// A switch's or a choice's values as the usage and the errors name them: "on|off", "classic|refined".
std::string valueNames (const ParameterInfo& info, const char* separator)
{
    if (info.isToggle)
        return std::string ("on") + separator + "off";
    std::string names;
    for (size_t i = 0; i < info.numChoices; ++i)
        names += (i == 0 ? "" : separator) + lowerCase (info.choices[i]);
    return names;
}

// A value as the host's value field takes it (units and "k" optional, names in any case), in
// the parameter's range; out-of-range values are refused rather than clamped, as a typo in a
// batch render should stop it.
std::string parseParameter (const ParameterInfo& info, const std::string& value, float& result)
{
    const std::string flag = "--" + text (info.flag);
    const auto parsed = ParameterText::parse (info.format, value, info.choices, info.numChoices);
    if (info.isToggle || info.numChoices > 0)
    {
        if (! parsed)
            return flag + " must be " + valueNames (info, " or ") + ", got '" + value + "'";
        result = info.legalValue (*parsed);
        return {};
    }
    if (! parsed)
        return flag + " needs a number" + (info.unit.empty() ? "" : " (in " + text (info.unit) + " or without a unit)")
               + ", got '" + value + "'";
    if (*parsed < info.minValue || *parsed > info.maxValue)
        return flag + " must be " + num (info.minValue) + " to " + num (info.maxValue) + ", got " + value;
    // As typed, not snapped to the host's step: renders keep the value asked for.
    result = *parsed;
    return {};
}

// The usage lines of the parameters, from the table.
std::string parameterUsage()
{
    std::string lines;
    for (const auto& info : parameterTable())
    {
        const bool named = info.isToggle || info.numChoices > 0;
        std::string option = "  --" + text (info.flag) + " " + (named ? valueNames (info, "|") : text (info.flagValue));
        std::string help = text (info.flagHelp);
        if (! named)
            help += ", " + num (info.minValue) + " to " + num (info.maxValue);
        help += " [" + (named ? lowerCase (info.toText (info.defaultValue)) : num (info.defaultValue)) + "]";
        constexpr size_t helpColumn = 24;
        if (option.size() + 1 > helpColumn)
            option += "\n" + std::string (helpColumn, ' ');
        else
            option += std::string (helpColumn - option.size(), ' ');
        // Wrapped at 96 columns, under the help's column.
        std::string line = option;
        size_t column = helpColumn;
        size_t pos = 0;
        while (pos < help.size())
        {
            auto end = help.find (' ', pos);
            if (end == std::string::npos)
                end = help.size();
            const auto word = help.substr (pos, end - pos);
            if (column > helpColumn && column + 1 + word.size() > 96)
            {
                line += "\n" + std::string (helpColumn, ' ');
                column = helpColumn;
            }
            else if (column > helpColumn)
            {
                line += " ";
                ++column;
            }
            line += word;
            column += word.size();
            pos = end + 1;
        }
        lines += line + "\n";
    }
    return lines;
}

std::string parseWhole (const std::string& flag, const std::string& text, double lo, double hi, double& value)
{
    if (! parseNumber (text, value) || value != std::floor (value))
        return flag + " needs a whole number, got '" + text + "'";
    if (value < lo || value > hi)
        return flag + " must be " + num (lo) + " to " + num (hi) + ", got " + text;
    return {};
}

// Batch mode starts with --output-dir. There a bare --stems asks for a stems folder per input
// instead of naming one, so it is taken out before the options are read; true if it was.
bool takeBatchStems (std::vector<std::string>& args)
{
    const auto end = std::find (args.begin(), args.end(), "--");
    if (std::none_of (args.begin(), end, [] (const std::string& a)
                      { return a == "--output-dir" || a.rfind ("--output-dir=", 0) == 0; }))
        return false;
    const auto kept = std::remove (args.begin(), end, std::string ("--stems"));
    const bool found = kept != end;
    args.erase (kept, end);
    return found;
}

std::string parseShard (const std::string& text, int& index, int& count)
{
    const auto slash = text.find ('/');
    double k = 0, n = 0;
    if (slash == std::string::npos || ! parseNumber (text.substr (0, slash), k) || ! parseNumber (text.substr (slash + 1), n)
        || k != std::floor (k) || n != std::floor (n) || n < 1 || n > 1e6 || k < 0 || k >= n)
        return "--shard must be K/N with 0 <= K < N, got '" + text + "'";
    index = (int) k;
    count = (int) n;
    return {};
}

// Every parameter's value in the preset of that name; a one-line error for an unknown name.
std::string presetParameters (const std::string& name, std::map<std::string, float>& parameters)
{
    const auto index = findFactoryPreset (name);
    if (! index)
    {
        std::string names;
        const auto& presets = factoryPresets();
        for (size_t i = 0; i < presets.size(); ++i)
            names += (i == 0 ? "" : i + 1 == presets.size() ? " or " : ", ") + ("\"" + std::string (presets[i].name) + "\"");
        return "--preset must be " + names + " (any case), got '" + name + "'";
    }
    for (const auto& info : parameterTable())
        parameters[std::string (info.id)] = info.get (factoryPresets()[*index].values);
    return {};
}

// CLI11's messages name its own types; ours name the flag and what it needs, on one line.
std::string describe (const CLI::ParseError& e)
{
    std::string what = e.what();
    if (dynamic_cast<const CLI::ExtrasError*> (&e) != nullptr)
    {
        const auto colon = what.find (": ");
        return "unknown option or extra argument " + (colon == std::string::npos ? what : what.substr (colon + 2))
               + " (see --help)";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*> (&e) != nullptr)
        return what.substr (0, what.find (':')) + " needs a value (see --help)";
    std::replace (what.begin(), what.end(), '\n', ' ');
    return what + " (see --help)";
}
} // namespace

std::string RenderOptions::presetList()
{
    size_t width = 0;
    for (const auto& preset : factoryPresets())
        width = std::max (width, preset.name.size());
    std::string list;
    for (const auto& preset : factoryPresets())
        list += std::string (preset.name) + std::string (width + 2 - preset.name.size(), ' ')
                + std::string (preset.description) + "\n";
    return list;
}

std::string RenderOptions::usage()
{
    return "usage: vorn-ketra [options] INPUT OUTPUT\n"
           "       vorn-ketra [options] --demo OUTPUT\n"
           "       vorn-ketra [options] --output-dir DIR INPUT...\n"
           "Renders an audio file (WAV, RF64, W64, AIFF/AIFF-C, FLAC or Ogg; mono or stereo) through\n"
           "Vorn Ketra. The output has the input's container, sample format, rate, channels and length,\n"
           "aligned sample for sample; its name must carry the input's extension.\n"
           "\n"
           "Parameters (defaults in brackets; values as a host's value field takes them: units and\n"
           "\"k\" optional, names in any case):\n"
           + parameterUsage() +
           "  --preset NAME         start from a factory preset (any case; quote names with spaces);\n"
           "                        parameter flags given as well override its values for those\n"
           "                        parameters, wherever they stand on the line\n"
           "  --list-presets        print the factory presets and what each is for, then exit\n"
           "Other options:\n"
           "  --demo                render the built-in demo signal instead of an input file\n"
           "  --stems DIR           also write harmonic, ketra and output files into DIR, from one\n"
           "                        run; the dry band below --wetFreq goes into the ketra file, so\n"
           "                        harmonic + ketra = the output at mix 0\n"
           "  --block-size N        host block size, 1 to 65536 [512]\n"
           "  --random-blocks SEED  feed blocks of random length 1 to 4096\n"
           "  --force               replace existing output files (only once the render succeeded)\n"
           "  --allow-truncated     render what a damaged or unfinished file holds, with a warning\n"
           "  --quiet               no progress bar\n"
           "  --version             the version\n"
           "  --help                this text\n"
           "Many files (batch):\n"
           "  --output-dir DIR      render each INPUT to DIR/<same name>; an INPUT may be a folder,\n"
           "                        whose audio files keep their layout under DIR; existing outputs\n"
           "                        are skipped unless --force, so an interrupted batch can be rerun\n"
           "  --stems               with --output-dir: harmonic, ketra and output files in\n"
           "                        DIR/<name>-stems/ for each input, instead of DIR/<name>\n"
           "  --recursive           search the folders' subfolders too\n"
           "  --jobs N              render N files at a time, 1 to 64 [one per core]\n"
           "  --shard K/N           render only every N-th input from the K-th (0-based, in sorted\n"
           "                        order), so N machines can share one library\n"
           "  --fail-fast           stop at the first file that fails instead of going on\n"
           "Options take their value as --opt VALUE or --opt=VALUE; after --, every argument is a file.\n";
}

RenderOptions::ParseResult RenderOptions::parse (const std::vector<std::string>& args)
{
    RenderOptions o;
    auto fail = [] (const std::string& message) { return ParseResult { std::nullopt, message }; };
    std::vector<std::string> reversed (args.rbegin(), args.rend());
    o.stemsPerInput = takeBatchStems (reversed);

    // --help wins over everything else on the line, even over mistakes.
    for (const auto& a : args)
    {
        if (a == "--")
            break;
        if (a == "--help" || a == "-h")
        {
            o.help = true;
            return { o, {} };
        }
    }

    CLI::App app ("vorn-ketra", "vorn-ketra");
    app.set_help_flag();
    std::map<std::string, std::string> paramTexts;
    for (const auto& info : parameterTable())
        app.add_option ("--" + text (info.flag), paramTexts[text (info.id)]);
    std::string blockSizeText, seedText;
    std::vector<std::string> positional;
    app.add_flag ("--demo", o.demo);
    app.add_flag ("--force", o.force);
    app.add_flag ("--quiet", o.quiet);
    app.add_flag ("--version", o.version);
    app.add_flag ("--allow-truncated", o.allowTruncated);
    app.add_flag ("--list-presets", o.listPresets);
    std::string jobsText, shardText;
    auto* outputDir = app.add_option ("--output-dir", o.outputDir);
    auto* recursive = app.add_flag ("--recursive", o.recursive);
    auto* failFast = app.add_flag ("--fail-fast", o.failFast);
    auto* jobs = app.add_option ("--jobs", jobsText);
    auto* shard = app.add_option ("--shard", shardText);
    std::string presetName;
    auto* preset = app.add_option ("--preset", presetName);
    auto* stems = app.add_option ("--stems", o.stemsDir);
    auto* blockSize = app.add_option ("--block-size", blockSizeText);
    auto* seed = app.add_option ("--random-blocks", seedText);
    app.add_option ("files", positional);
    // A repeated option takes its last value, as with most tools.
    for (auto* option : app.get_options())
        if (option->get_name() != "files" && option->get_expected_min() > 0)
            option->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);

    try
    {
        app.parse (reversed);
    }
    catch (const CLI::ParseError& e)
    {
        return fail (describe (e));
    }
    if (o.version || o.listPresets)
        return { o, {} };

    if (preset->count() > 0)
        if (auto error = presetParameters (presetName, o.parameters); ! error.empty())
            return fail (error);
    for (const auto& info : parameterTable())
        if (app.count ("--" + text (info.flag)) > 0)
        {
            float value = 0;
            const auto error = parseParameter (info, paramTexts[text (info.id)], value);
            if (! error.empty())
                return fail (error);
            o.parameters[text (info.id)] = value;
        }
    double v = 0;
    if (blockSize->count() > 0)
    {
        if (auto error = parseWhole ("--block-size", blockSizeText, 1, 65536, v); ! error.empty())
            return fail (error);
        o.blockSize = (int) v;
    }
    if (seed->count() > 0)
    {
        if (auto error = parseWhole ("--random-blocks", seedText, 0, 4294967295.0, v); ! error.empty())
            return fail (error);
        o.randomBlocksSeed = (unsigned) v;
    }
    if (stems->count() > 0 && o.stemsDir.empty())
        return fail ("--stems needs a folder");

    if (jobs->count() > 0)
    {
        if (auto error = parseWhole ("--jobs", jobsText, 1, 64, v); ! error.empty())
            return fail (error);
        o.jobs = (int) v;
    }
    if (shard->count() > 0)
        if (auto error = parseShard (shardText, o.shardIndex, o.shardCount); ! error.empty())
            return fail (error);
    if (outputDir->count() == 0)
    {
        for (const auto* batchOnly : { jobs, shard, recursive, failFast })
            if (batchOnly->count() > 0)
                return fail (batchOnly->get_name() + " needs --output-dir (see --help)");
    }
    else
    {
        if (o.outputDir.empty())
            return fail ("--output-dir needs a folder");
        if (o.demo)
            return fail ("--demo renders one file; it takes no --output-dir");
        if (! o.stemsDir.empty())
            return fail ("with --output-dir, --stems takes no folder: each input's stems go to OUTPUT_DIR/NAME-stems/");
        if (positional.empty())
            return fail ("--output-dir needs input files or folders (see --help)");
        if (std::find (positional.begin(), positional.end(), std::string()) != positional.end())
            return fail ("an input file name is empty");
        o.inputPaths = positional;
        return { o, {} };
    }

    // With --stems the main output file is optional.
    const size_t inputs = o.demo ? 0 : 1;
    const bool outputOptional = ! o.stemsDir.empty();
    if (positional.size() < inputs + (outputOptional ? 0 : 1) || positional.size() > inputs + 1)
        return fail (o.demo ? "--demo takes one output file (see --help)"
                            : "expected an input and an output file (see --help)");
    if (! o.demo)
        o.inputPath = positional[0];
    if (positional.size() > inputs)
    {
        o.outputPath = positional[inputs];
        if (o.outputPath.empty())
            return fail ("the output file name is empty");
    }
    if (! o.demo && o.inputPath.empty())
        return fail ("the input file name is empty");
    return { o, {} };
}
} // namespace vk

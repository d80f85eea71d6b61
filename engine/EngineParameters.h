#pragma once

#include "engine/ParameterText.h"
#include "separation/SeparationMode.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vk
{
// The user settings, in their own units. The shell reads them from its parameter tree once
// per block; tools set them directly.
struct EngineParameters
{
    float threshold = -100.0f;    // dB
    float harmoKetraMix = 0.0f;   // percent: -100 harmonic only, +100 ketra only
    float outGain = 0.0f;         // dB
    bool smartResynth = false;    // Wiener soft masks
    float wetFreq = 20.0f;        // Hz
    float wetGain = 0.0f;         // dB
    SeparationMode separationMode = SeparationMode::refined;
};

// The separation's mix factor for a "harmoKetraMix" in percent: +1 keeps the harmonic part
// only, -1 the ketra part only. The product is taken in double precision, as the renders and
// saved projects were made with.
inline float separationMix (float harmoKetraMix) noexcept
{
    return (float) (-((double) harmoKetraMix * 0.01));
}

// One row of the parameter table: the single source of a parameter's ID, names, range, default,
// unit, value texts, editor look and command-line flag, for the plug-in, the editor, the tools
// and the tests. Rows are built with the named setters below, from make().
struct ParameterInfo
{
    std::string_view id;
    std::string_view name;
    std::string_view shortName; // what a host shows where the name doesn't fit (8 characters)
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float step = 0.0f; // the grid a host's value snaps to; 0 for toggles
    bool isToggle = false;
    std::string_view unit; // the unit a host may show beside the value; the value texts carry it too
    ValueFormat format = ValueFormat::decibels;
    int decimals = 0;   // of the value texts (a frequency's kHz texts always have two)
    double skew = 1.0;  // the editor knob's travel: position = proportion ^ skew
    std::string_view editorLabel; // what the editor calls it, at the start of its tooltip
    std::string_view tooltip;     // what it does; several lines break the tooltip after the label
    std::string_view flag;        // the renderer's option, without the dashes
    std::string_view flagValue;   // the value's placeholder in the renderer's usage ("DB")
    std::string_view flagHelp;    // the renderer's usage line, before the range and default
    // A choice parameter's names, indexed by its value (min 0, step 1); empty otherwise.
    const std::string_view* choices = nullptr;
    std::size_t numChoices = 0;

    // Which field of EngineParameters the row is for (see parameterFor).
    const void* field = nullptr;

    // Writes this parameter's field of a parameter set; toggles are on from 0.5 up.
    void (*set) (EngineParameters&, float) = nullptr;
    // Reads it back, in the parameter's units (toggles and choices as 0, 1, ...).
    float (*get) (const EngineParameters&) = nullptr;

    static constexpr ParameterInfo make (std::string_view id, std::string_view name, std::string_view shortName)
    {
        return ParameterInfo {}
            .with (&ParameterInfo::id, id)
            .with (&ParameterInfo::name, name)
            .with (&ParameterInfo::shortName, shortName)
            .with (&ParameterInfo::flag, id);
    }
    constexpr ParameterInfo withRange (float min, float max, float newStep) const
    {
        return with (&ParameterInfo::minValue, min).with (&ParameterInfo::maxValue, max).with (&ParameterInfo::step, newStep);
    }
    constexpr ParameterInfo withDefault (float v) const { return with (&ParameterInfo::defaultValue, v); }
    constexpr ParameterInfo withText (ValueFormat f, std::string_view newUnit, int newDecimals) const
    {
        return with (&ParameterInfo::format, f).with (&ParameterInfo::unit, newUnit).with (&ParameterInfo::decimals, newDecimals);
    }
    // An off/on switch.
    constexpr ParameterInfo asToggle() const
    {
        return withRange (0.0f, 1.0f, 0.0f).withText (ValueFormat::onOff, {}, 0).with (&ParameterInfo::isToggle, true);
    }
    // A list of names for the values 0, 1, ...
    template <std::size_t n>
    constexpr ParameterInfo withChoices (const std::string_view (&names)[n]) const
    {
        return withRange (0.0f, (float) (n - 1), 1.0f)
            .withText (ValueFormat::choice, {}, 0)
            .with (&ParameterInfo::choices, &names[0])
            .with (&ParameterInfo::numChoices, n);
    }
    constexpr ParameterInfo withSkew (double newSkew) const { return with (&ParameterInfo::skew, newSkew); }
    constexpr ParameterInfo withEditor (std::string_view label, std::string_view newTooltip) const
    {
        return with (&ParameterInfo::editorLabel, label).with (&ParameterInfo::tooltip, newTooltip);
    }
    constexpr ParameterInfo withFlag (std::string_view valuePlaceholder, std::string_view help) const
    {
        return with (&ParameterInfo::flagValue, valuePlaceholder).with (&ParameterInfo::flagHelp, help);
    }
    // The field of EngineParameters that holds the value (a float, a bool or an enum).
    template <auto field>
    constexpr ParameterInfo withField() const
    {
        auto p = *this;
        p.field = &fieldTag<field>;
        p.set = [] (EngineParameters& values, float v) { store (values.*field, v); };
        p.get = [] (const EngineParameters& values) { return load (values.*field); };
        return p;
    }

    // The value a host would hold for v: clamped to the range and snapped to the step; toggles
    // are 0 or 1.
    float legalValue (float v) const;

    // The value as a host, the renderer or the editor shows it: "-6.0 dB", "1.20 kHz", "On".
    std::string toText (float v) const;

    // The legal value of a text toText writes or a user types; nothing when it isn't one.
    std::optional<float> fromText (std::string_view text) const;

    // The editor's tooltip: the label, then what the parameter does.
    std::string editorTooltip() const;

    template <auto field>
    static constexpr char fieldTag = 0;

private:
    template <typename T, typename V>
    constexpr ParameterInfo with (T ParameterInfo::*member, V value) const
    {
        auto p = *this;
        p.*member = (T) value;
        return p;
    }

    static void store (float& field, float v) { field = v; }
    static void store (bool& field, float v) { field = v > 0.5f; }
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
    static void store (E& field, float v)
    {
        // Halves round down, as the switch's 0.5 has always meant the first choice.
        field = (E) (int) std::ceil (v - 0.5f);
    }
    static float load (float field) { return field; }
    static float load (bool field) { return field ? 1.0f : 0.0f; }
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
    static float load (E field)
    {
        return (float) field;
    }
};

constexpr std::size_t numParameters = 7;

// In the order the host sees them; the saved state depends on the IDs, never change them, and
// new parameters go at the end.
const std::array<ParameterInfo, numParameters>& parameterTable();

// The row of that ID, or nothing.
std::optional<ParameterInfo> findParameter (std::string_view id);

// The row of a field of EngineParameters, so that code names a parameter by its field rather
// than by repeating its ID: parameterFor<&EngineParameters::wetFreq>().
template <auto field>
const ParameterInfo& parameterFor()
{
    for (const auto& info : parameterTable())
        if (info.field == &ParameterInfo::fieldTag<field>)
            return info;
    // Every field has its row; the table test checks it.
    return parameterTable().front();
}

// The version hint every parameter ID carries for the hosts; it is part of each ID, so it never
// changes, whatever happens to the state's own version.
constexpr int parameterIdVersion = 700;
} // namespace vk

#include "clap/ClapParameterMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace vk
{
namespace
{
constexpr std::string_view bypassId = "bypass";
constexpr std::string_view bypassName = "Bypass";

void copyText (char* dest, std::size_t size, std::string_view text)
{
    const auto n = std::min (size - 1, text.size());
    std::memcpy (dest, text.data(), n);
    dest[n] = '\0';
}
} // namespace

ClapParameterMap::ClapParameterMap()
{
    const auto& table = parameterTable();
    for (std::size_t i = 0; i < numTableRows; ++i)
        ids[i] = idFor (table[i].id);
    ids[bypassIndex] = idFor (bypassId);
}

clap_id ClapParameterMap::idFor (std::string_view textId) noexcept
{
    uint32_t hash = 2166136261u;
    for (const char c : textId)
    {
        hash ^= (uint8_t) c;
        hash *= 16777619u;
    }
    // CLAP_INVALID_ID is reserved.
    return hash == CLAP_INVALID_ID ? hash - 1 : hash;
}

std::optional<std::size_t> ClapParameterMap::indexOf (clap_id id) const noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        if (ids[i] == id)
            return i;
    return std::nullopt;
}

void ClapParameterMap::fillInfo (std::size_t index, clap_param_info& info) const noexcept
{
    info = {};
    info.id = ids[index];
    info.cookie = nullptr;
    copyText (info.module, sizeof (info.module), "");
    if (isBypass (index))
    {
        info.flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS;
        copyText (info.name, sizeof (info.name), bypassName);
        info.min_value = 0.0;
        info.max_value = 1.0;
        info.default_value = 0.0;
        return;
    }
    const auto& row = parameterTable()[index];
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (row.isToggle || row.numChoices > 0)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    copyText (info.name, sizeof (info.name), row.name);
    info.min_value = row.minValue;
    info.max_value = row.maxValue;
    info.default_value = row.defaultValue;
}

double ClapParameterMap::legalValue (std::size_t index, double value) const noexcept
{
    if (isBypass (index))
        return value >= 0.5 ? 1.0 : 0.0;
    if (! std::isfinite (value))
        return parameterTable()[index].defaultValue;
    return parameterTable()[index].legalValue ((float) value);
}

std::string ClapParameterMap::toText (std::size_t index, double value) const
{
    if (isBypass (index))
        return value >= 0.5 ? "On" : "Off";
    return parameterTable()[index].toText ((float) value);
}

std::optional<double> ClapParameterMap::fromText (std::size_t index, const char* text) const
{
    if (text == nullptr)
        return std::nullopt;
    if (isBypass (index))
    {
        if (auto v = ParameterText::parse (ValueFormat::onOff, text))
            return *v >= 0.5f ? 1.0 : 0.0;
        return std::nullopt;
    }
    if (auto v = parameterTable()[index].fromText (text))
        return (double) *v;
    return std::nullopt;
}
} // namespace vk

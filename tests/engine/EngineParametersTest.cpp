// The parameter table's rows: each field of the engine's parameters has the row that reads and
// writes it, and the mix's sign is applied in one place.

#include "engine/EngineParameters.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace vk;

// Code names a parameter by its field: each field finds the row that reads and writes it.
TEST (EngineParameters, EachFieldFindsItsRow)
{
    using E = EngineParameters;
    const std::pair<const ParameterInfo*, float E::*> floats[] = {
        { &parameterFor<&E::threshold>(), &E::threshold }, { &parameterFor<&E::harmoKetraMix>(), &E::harmoKetraMix },
        { &parameterFor<&E::outGain>(), &E::outGain },     { &parameterFor<&E::wetFreq>(), &E::wetFreq },
        { &parameterFor<&E::wetGain>(), &E::wetGain },
    };
    for (const auto& [row, field] : floats)
    {
        SCOPED_TRACE (std::string (row->id));
        E values;
        row->set (values, row->maxValue);
        EXPECT_EQ (values.*field, row->maxValue);
        EXPECT_EQ (row->get (values), row->maxValue);
        EXPECT_EQ (row->get (E {}), row->defaultValue) << "the table's default is the engine's";
    }

    E values;
    parameterFor<&E::smartResynth>().set (values, 1.0f);
    EXPECT_TRUE (values.smartResynth);
    parameterFor<&E::separationMode>().set (values, 0.0f);
    EXPECT_EQ (values.separationMode, SeparationMode::classic);
    parameterFor<&E::separationMode>().set (values, 0.5f);
    EXPECT_EQ (values.separationMode, SeparationMode::classic) << "a half is the first choice, as before";
    for (const auto* row : { &parameterFor<&E::smartResynth>(), &parameterFor<&E::separationMode>() })
        EXPECT_EQ (row->get (E {}), row->defaultValue) << row->id;

    // The mix factor: +100 % keeps the ketra part (-1), -100 % the harmonic part (+1).
    EXPECT_EQ (separationMix (100.0f), -1.0f);
    EXPECT_EQ (separationMix (-100.0f), 1.0f);
    EXPECT_EQ (separationMix (0.0f), 0.0f);
}

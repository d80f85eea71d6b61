#pragma once

#include "display/Axis.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Reading an axis's labels and colours in the axis tests.
namespace AxisChecks
{
inline std::vector<std::string> labelsOf (const vk::Axis& axis)
{
    std::vector<std::string> labels;
    for (const auto& e : axis.entries)
        labels.push_back (e.text);
    return labels;
}

inline const vk::Axis::Data* findLabel (const vk::Axis& axis, const std::string& text)
{
    for (const auto& e : axis.entries)
        if (e.text == text)
            return &e;
    return nullptr;
}

inline void expectColour (const int actual[4], std::initializer_list<int> expected)
{
    int i = 0;
    for (auto c : expected)
        EXPECT_EQ (actual[i++], c) << "component " << i - 1;
}
} // namespace AxisChecks

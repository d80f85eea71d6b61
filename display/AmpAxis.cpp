#include "display/AmpAxis.h"

#include "display/Axis.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vk
{
namespace
{
constexpr int lineColor[4] = { 48, 48, 48, 255 };
constexpr int labelColor[4] = { 255, 255, 255, 255 };
constexpr float lineWidth = 1.25f;
constexpr float labelOffsetX = 0.00862069f; // 1/116 of the view width

constexpr float values20dB[] = { -160, -140, -120, -100, -80, -60, -40, -20, 0, 20, 40 };
constexpr const char* labels20dB[] = { "-160dB", "-140dB", "-120dB", "-100dB", "-80dB", "-60dB",
                                       "-40dB", "-20dB", "0dB", "20dB", "40dB" };

constexpr float values10dB[] = { -160, -150, -140, -130, -120, -110, -100, -90, -80, -70, -60,
                                 -50, -40, -30, -20, -10, 0, 10, 20, 30, 40 };
constexpr const char* labels10dB[] = { "-160dB", "-150dB", "-140dB", "-130dB", "-120dB", "-110dB",
                                       "-100dB", "-90dB", "-80dB", "-70dB", "-60dB", "-50dB",
                                       "-40dB", "-30dB", "-20dB", "-10dB", "0dB", "10dB",
                                       "20dB", "30dB", "40dB" };

static_assert (std::size (values20dB) == std::size (labels20dB));
static_assert (std::size (values10dB) == std::size (labels10dB));
} // namespace

AmpAxis::AmpAxis (bool displayLinesIn, Density densityIn)
    : displayLines (displayLinesIn), density (densityIn)
{
}

void AmpAxis::init (Axis* axisIn, float minDBIn, float maxDBIn)
{
    axis = axisIn;
    minDB = minDBIn;
    maxDB = maxDBIn;

    axis->initVAxis (Scale::Type::linear, minDB, maxDB, lineColor, labelColor, lineWidth, labelOffsetX, 0.0f);
    update();
}

void AmpAxis::reset (float minDBIn, float maxDBIn)
{
    minDB = minDBIn;
    maxDB = maxDBIn;

    if (axis != nullptr)
        axis->setMinMaxValues (minDB, maxDB);
    update();
}

void AmpAxis::update()
{
    if (axis == nullptr)
        return;

    if (density == Density::every20dB)
        updateDensity20dB();
    else
        updateDensity10dB();
}

void AmpAxis::updateDensity20dB()
{
    writeGraduations ((int) std::size (values20dB), values20dB, labels20dB);
}

void AmpAxis::updateDensity10dB()
{
    writeGraduations ((int) std::size (values10dB), values10dB, labels10dB);
}

void AmpAxis::writeGraduations (int numData, const float* values, const char* const* labels)
{
    std::vector<std::string> texts ((size_t) numData * 2);
    std::unique_ptr<const char*[][2]> pairs (new const char*[(size_t) numData][2]);

    for (int i = 0; i < numData; ++i)
    {
        char buf[255];
        std::snprintf (buf, sizeof (buf), "%g", (double) values[i]);
        texts[(size_t) (2 * i)] = buf;

        // Out of range: the grid line stays, the label draws nothing.
        const auto outside = values[i] < minDB || values[i] > maxDB;
        texts[(size_t) (2 * i + 1)] = outside ? " " : labels[i];

        pairs[i][0] = texts[(size_t) (2 * i)].c_str();
        pairs[i][1] = texts[(size_t) (2 * i + 1)].c_str();
    }

    axis->setData (pairs.get(), numData);
}
} // namespace vk

#include "display/FreqAxis.h"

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
constexpr int hiddenLineColor[4] = { 48, 48, 48, 0 };
constexpr int labelColor[4] = { 255, 255, 255, 255 };
constexpr float lineWidth = 1.25f;

struct FreqTable
{
    int numData;
    const float* freqs;
    const char* const* labels;
};

template <size_t N>
constexpr FreqTable makeTable (const float (&freqs)[N], const char* const (&labels)[N])
{
    return { (int) N, freqs, labels };
}

// Full range: a grid line on every 1-2-3... step of each decade, labels on a few.
constexpr float freqsFull2[] = { 10, 20, 30, 40, 50, 60, 70, 80, 90,
                                 100, 200, 300, 400, 500, 600, 700, 800, 900,
                                 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000,
                                 10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000,
                                 100000, 200000, 300000 };
constexpr const char* labelsFull2[] = { "", "", "", "", "", "", "", "", "",
                                        "100Hz", "", "", "", "500Hz", "", "", "", "",
                                        "1kHz", "2kHz", "", "", "5kHz", "", "", "", "",
                                        "10kHz", "20kHz", "", "40kHz", "", "", "", "80kHz", "",
                                        "100kHz", "200kHz", "" };

// Zoom tables: the outermost entries only bound the axis and carry no label.
constexpr float freqsLin6[] = { 0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f };
constexpr const char* labelsLin6[] = { "", "0.5Hz", "1.0Hz", "1.5Hz", "2.0Hz", "2.5Hz", "3.0Hz",
                                       "3.5Hz", "4.0Hz", "4.5Hz", "5.0Hz", "5.5Hz", "6.0Hz", "" };

constexpr float freqsLin12[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 };
constexpr const char* labelsLin12[] = { "", "1Hz", "2Hz", "3Hz", "4Hz", "5Hz", "6Hz", "7Hz",
                                        "8Hz", "9Hz", "10Hz", "11Hz", "12Hz", "" };

constexpr float freqsLin25[] = { 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28 };
constexpr const char* labelsLin25[] = { "", "2Hz", "4Hz", "6Hz", "8Hz", "10Hz", "12Hz", "14Hz",
                                        "16Hz", "18Hz", "20Hz", "22Hz", "24Hz", "26Hz", "" };

constexpr float freqsLin50[] = { 0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55 };
constexpr const char* labelsLin50[] = { "", "5Hz", "10Hz", "15Hz", "20Hz", "25Hz", "30Hz",
                                        "35Hz", "40Hz", "45Hz", "50Hz", "" };

constexpr float freqsLin100[] = { 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110 };
constexpr const char* labelsLin100[] = { "", "10Hz", "20Hz", "30Hz", "40Hz", "50Hz", "60Hz",
                                         "70Hz", "80Hz", "90Hz", "100Hz", "" };

constexpr float freqsLin250[] = { 0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280 };
constexpr const char* labelsLin250[] = { "", "20Hz", "40Hz", "60Hz", "80Hz", "100Hz", "120Hz",
                                         "140Hz", "160Hz", "180Hz", "200Hz", "220Hz", "240Hz",
                                         "260Hz", "" };

constexpr float freqsLin500[] = { 0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550 };
constexpr const char* labelsLin500[] = { "", "50Hz", "100Hz", "150Hz", "200Hz", "250Hz", "300Hz",
                                         "350Hz", "400Hz", "450Hz", "500Hz", "" };

constexpr float freqsLin1000[] = { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 };
constexpr const char* labelsLin1000[] = { "", "100Hz", "200Hz", "300Hz", "400Hz", "500Hz", "600Hz",
                                          "700Hz", "800Hz", "900Hz", "1kHz", "" };

constexpr float freqsLog25[] = { 0, 1, 2, 4, 6, 8, 10, 15, 20, 25, 30 };
constexpr const char* labelsLog25[] = { "", "1Hz", "2Hz", "4Hz", "6Hz", "8Hz", "10Hz", "15Hz",
                                        "20Hz", "25Hz", "" };

constexpr float freqsLog50[] = { 0, 1, 2, 4, 6, 8, 10, 20, 30, 40, 50, 60 };
constexpr const char* labelsLog50[] = { "", "1Hz", "2Hz", "4Hz", "6Hz", "8Hz", "10Hz", "20Hz",
                                        "30Hz", "40Hz", "50Hz", "" };

constexpr float freqsLog100[] = { 0, 1, 2, 4, 6, 8, 10, 20, 40, 60, 80, 100, 120 };
constexpr const char* labelsLog100[] = { "", "1Hz", "2Hz", "4Hz", "6Hz", "8Hz", "10Hz", "20Hz",
                                         "40Hz", "60Hz", "80Hz", "100Hz", "" };

struct ZoomStep
{
    float threshold; // highest zoom limit served by the table, also its label bound
    FreqTable table;
};

constexpr ZoomStep linearZoom[] = {
    { 6.5f, makeTable (freqsLin6, labelsLin6) },
    { 13.0f, makeTable (freqsLin12, labelsLin12) },
    { 28.0f, makeTable (freqsLin25, labelsLin25) },
    { 56.0f, makeTable (freqsLin50, labelsLin50) },
    { 112.0f, makeTable (freqsLin100, labelsLin100) },
    { 262.0f, makeTable (freqsLin250, labelsLin250) },
    { 524.0f, makeTable (freqsLin500, labelsLin500) },
    { 1048.0f, makeTable (freqsLin1000, labelsLin1000) },
};

constexpr ZoomStep logZoom[] = {
    { 30.0f, makeTable (freqsLog25, labelsLog25) },
    { 60.0f, makeTable (freqsLog50, labelsLog50) },
    { 120.0f, makeTable (freqsLog100, labelsLog100) },
};

template <size_t N>
const ZoomStep* findZoomStep (const ZoomStep (&steps)[N], float maxFreq)
{
    for (const auto& step : steps)
        if (maxFreq <= step.threshold)
            return &step;
    return nullptr;
}

bool isLogFamily (Scale::Type type)
{
    return type == Scale::Type::log || type == Scale::Type::mel;
}
} // namespace

FreqAxis::FreqAxis (bool displayLinesIn, Scale::Type scaleTypeIn)
    : displayLines (displayLinesIn), scaleType (scaleTypeIn)
{
}

void FreqAxis::init (Axis* axisIn, int bufferSizeIn, float sampleRateIn)
{
    axis = axisIn;
    bufferSize = bufferSizeIn;
    sampleRate = sampleRateIn;

    axis->initHAxis (scaleType, 0.0f, sampleRate * 0.5f, displayLines ? lineColor : hiddenLineColor,
                     labelColor, lineWidth, 0.0f);
    update();
}

void FreqAxis::reset (int bufferSizeIn, float sampleRateIn)
{
    bufferSize = bufferSizeIn;
    sampleRate = sampleRateIn;

    if (axis != nullptr)
        axis->setMinMaxValues (0.0f, sampleRate * 0.5f);
    update();
}

void FreqAxis::setMaxFreq (float maxFreqIn)
{
    maxFreq = maxFreqIn;

    if (axis != nullptr)
        axis->setMinMaxValues (0.0f, maxFreq);
    update();
}

void FreqAxis::setScale (Scale::Type type)
{
    scaleType = type;

    if (axis != nullptr)
        axis->setScaleType (type);
    update();
}

void FreqAxis::getMinMaxFreqAxisValues (float* minFreq, float* maxFreq, int bufferSize, float sampleRate)
{
    *minFreq = bufferSize > 0 ? sampleRate / (float) bufferSize : 0.0f;
    *maxFreq = *minFreq * (float) (bufferSize / 2);
}

void FreqAxis::updateAxis (int numData, const float* freqs, const char* const* labels,
                           float minFreq, float maxFreqIn)
{
    if (axis == nullptr || numData <= 0)
        return;

    std::vector<std::string> texts ((size_t) numData * 2);
    std::unique_ptr<const char*[][2]> pairs (new const char*[(size_t) numData][2]);

    for (int i = 0; i < numData; ++i)
    {
        char buf[255];
        std::snprintf (buf, sizeof (buf), "%g", (double) freqs[i]);
        texts[(size_t) (2 * i)] = buf;

        const auto outside = freqs[i] < minFreq || freqs[i] > maxFreqIn;
        texts[(size_t) (2 * i + 1)] = outside ? "" : labels[i];

        pairs[i][0] = texts[(size_t) (2 * i)].c_str();
        pairs[i][1] = texts[(size_t) (2 * i + 1)].c_str();
    }

    axis->setData (pairs.get(), numData);
}

void FreqAxis::update()
{
    if (axis == nullptr)
        return;

    if (maxFreq < 0.0f)
    {
        float binFreq, nyquist;
        getMinMaxFreqAxisValues (&binFreq, &nyquist, bufferSize, sampleRate);
        if (bufferSize <= 0)
            nyquist = sampleRate * 0.5f;

        const auto full = makeTable (freqsFull2, labelsFull2);
        updateAxis (full.numData, full.freqs, full.labels, 0.0f, nyquist);
        return;
    }

    // Beyond the last zoom table, or on another scale, the graduations stay as they were.
    const ZoomStep* step = nullptr;
    if (scaleType == Scale::Type::linear)
        step = findZoomStep (linearZoom, maxFreq);
    else if (isLogFamily (scaleType))
        step = findZoomStep (logZoom, maxFreq);

    if (step != nullptr)
        updateAxis (step->table.numData, step->table.freqs, step->table.labels, 0.0f, step->threshold);
}
} // namespace vk

#pragma once

#include "dsp/Scale.h"

namespace vk
{
class Axis;

// Fills a horizontal Axis with frequency graduations from fixed tables, chosen by the sample
// rate and analysis size or, once a zoom limit is set, by the limit and the axis scale.
// Does not own its axis.
class FreqAxis
{
public:
    FreqAxis (bool displayLines, Scale::Type scaleType);
    virtual ~FreqAxis() = default;

    void init (Axis* axis, int bufferSize, float sampleRate);
    void reset (int bufferSize, float sampleRate);

    // Zoom limit in Hz; the axis then runs from 0 to maxFreq.
    void setMaxFreq (float maxFreq);
    float getMaxFreq() const { return maxFreq; }

    void setScale (Scale::Type type);

    // One bin and the highest bin frequency of a bufferSize analysis.
    static void getMinMaxFreqAxisValues (float* minFreq, float* maxFreq, int bufferSize, float sampleRate);

    // Graduations from the caller's tables; labels outside minFreq-maxFreq are emptied.
    void updateAxis (int numData, const float* freqs, const char* const* labels, float minFreq, float maxFreq);

    void update();

private:
    Axis* axis = nullptr;
    int bufferSize = 2048;
    float sampleRate = 44100.0f;
    bool displayLines;
    Scale::Type scaleType;
    float maxFreq = -1.0f; // below 0: no zoom limit
};
} // namespace vk

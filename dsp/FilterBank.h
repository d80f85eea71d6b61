#pragma once

#include "dsp/Scale.h"

#include <utility>
#include <vector>

namespace vk
{
// Triangular filter banks that move a spectrum from linear frequency bins onto bins equally
// spaced on a target scale, and back. Each direction is built lazily and rebuilt only when
// the input length, sample rate or number of filters changes; applying a bank allocates
// nothing beyond the first sizing of the output.
class FilterBank
{
public:
    class FilterBankObj
    {
    public:
        // Only the bins that carry weight are stored: data[0] belongs to bin firstIndex().
        // A full-length vector per filter made a bank of N/2+1 filters over N/2+1 bins weigh
        // megabytes and scattered each application over as many pages as filters.
        struct Filter
        {
            std::vector<float> data; // weights of the bins firstIndex() … maxIndex
            int minIndex = -1;
            int maxIndex = -1;

            int firstIndex() const { return minIndex > 0 ? minIndex : 0; }
        };

        FilterBankObj() = default;
        FilterBankObj (int dataSize, float sampleRate, int numFilters);

        FilterBankObj (const FilterBankObj&) = default;
        FilterBankObj& operator= (const FilterBankObj&) = default;

        int dataSize = 0;
        float sampleRate = 0.0f;
        int numFilters = 0;
        std::vector<Filter> filters;

        // A copy of the filters made for applying, filled by the builders: the filters grouped
        // by number of weights, four at a time, with the weights of the four interleaved
        // (weight k of each side by side). Applying then reads memory in order and computes
        // four filters per vector operation, each summed in its own bin order. A bank
        // assembled by hand has none and is applied filter by filter, with the same results.
        struct PackedRun
        {
            int length = 0;     // weights per filter
            int numGroups = 0;  // groups of four filters
            size_t weightsBegin = 0;
            size_t groupsBegin = 0;
        };
        std::vector<PackedRun> packedRuns;
        std::vector<float> packedWeights;
        std::vector<int> packedFirst; // first bin of each filter, four per group
        std::vector<int> packedOut;   // output bin of each filter, -1 in a group's unused places
        size_t numPacked = 0;
    };

    explicit FilterBank (Scale::Type targetType);
    ~FilterBank();

    FilterBank (const FilterBank&) = delete;
    FilterBank& operator= (const FilterBank&) = delete;

    void hzToTarget (std::vector<float>* output, const std::vector<float>& input,
                     float sampleRate, int numFilters);
    void targetToHz (std::vector<float>* output, const std::vector<float>& input,
                     float sampleRate, int numFilters);

    // Building allocates: call from a setter or preparation, or accept it on the first frame.
    void createFilterBankHzToTarget (FilterBankObj* bank, int dataSize, float sampleRate, int numFilters);
    void createFilterBankTargetToHz (FilterBankObj* bank, int dataSize, float sampleRate, int numFilters);

    static void applyFilterBank (std::vector<float>* output, const std::vector<float>& input,
                                 const FilterBankObj& bank);

    // Target position of a frequency in lo … hi, and back.
    float applyScale (float freq, float lo, float hi) const;
    float applyScaleInv (float pos, float lo, float hi) const;

    static float computeTriangleY (float left, float peak, float right, float x);
    static float computeTriangleAreaBetween (float left, float peak, float right, float from, float to);
    static void fixSmallTriangles (float* left, float* right, int dataSize);

    Scale::Type getType() const { return type; }
    const FilterBankObj& getHzToTargetObj() const { return hzToTargetObj; }
    const FilterBankObj& getTargetToHzObj() const { return targetToHzObj; }

private:
    // The scale's axis over 0 … nyquist: the positions of 0 and 1 and the top edge.
    struct Axis
    {
        float nyquist = 0.0f, p0 = 0.0f, p1 = 0.0f, top = 0.0f;
    };
    // Empties the bank and gives the axis; false when there is nothing to build.
    bool startBuild (FilterBankObj* bank, int dataSize, float sampleRate, int numFilters, Axis* axis) const;

    static bool needsRebuild (const FilterBankObj& bank, int dataSize, float sampleRate, int numFilters);
    static void clearBank (FilterBankObj* bank, int dataSize, float sampleRate, int numFilters);
    static void packFilters (FilterBankObj* bank);
    void fillFilter (FilterBankObj::Filter* filter, float left, float peak, float right, int dataSize);

    FilterBankObj hzToTargetObj;
    FilterBankObj targetToHzObj;
    const Scale::Type type;
};
} // namespace vk

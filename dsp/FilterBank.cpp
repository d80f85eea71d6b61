/*
 * Builds triangular filter banks in both directions between linear bins and a target scale, and
 * applies them to spectra. Building runs clearBank, then startBuild and fillFilter for each
 * filter, then packFilters; the bank remembers its size, rate and count, so hzToTarget and
 * targetToHz rebuild only when one of these changes. Applying uses the packed copy, four filters
 * per vector step, when the bank was packed and the input covers dataSize. Otherwise it runs the
 * filter-by-filter loop, which sums in the same order.
 */
#include "dsp/FilterBank.h"

#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vk
{
namespace
{
// Filters whose triangle area is at most this stay empty and output 0.
constexpr double zeroThreshold = 1e-15;

using Filter = FilterBank::FilterBankObj::Filter;

// A four-float vector type from the compiler's vector extension: + and * work lane by lane, and
// sum[l] reads a single lane.
typedef float Quad __attribute__ ((vector_size (16)));
constexpr int groupSize = 4;

// Four filters per step, lane l summing filter l's products in bin order: the same float
// operations in the same order as the filter-by-filter loop, so the same results. A fixed
// length of 0 stands for the run's length known only at run time.
template <int fixedLength>
void applyPackedRun (const float* w, const int* first, const int* outIndex, int numGroups, int length,
                     const float* in, float* out)
{
    const int n = fixedLength > 0 ? fixedLength : length;
    // Each group holds n rows of four interleaved weights, so w moves on by 4 × n floats per
    // group.
    for (int g = 0; g < numGroups; ++g, w += groupSize * n, first += groupSize, outIndex += groupSize)
    {
        // Each lane reads its own filter's bins; unused lanes point at bin 0 and meet zero
        // weights.
        const float* x0 = in + first[0];
        const float* x1 = in + first[1];
        const float* x2 = in + first[2];
        const float* x3 = in + first[3];
        Quad sum = { 0.0f, 0.0f, 0.0f, 0.0f };
        int k = 0;
        // Four bins of each filter at once: four contiguous loads transposed into the lanes
        // are cheaper than sixteen scalar loads; the products are summed in the same order.
        for (; k + 4 <= n; k += 4)
        {
            __m128 r0 = _mm_loadu_ps (x0 + k), r1 = _mm_loadu_ps (x1 + k);
            __m128 r2 = _mm_loadu_ps (x2 + k), r3 = _mm_loadu_ps (x3 + k);
            // After the transpose, row j holds bin k + j of all four filters, which matches weight
            // row k + j.
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            const __m128 rows[4] = { r0, r1, r2, r3 };
            for (int j = 0; j < 4; ++j)
            {
                Quad x, weights;
                std::memcpy (&x, &rows[j], sizeof (x));
                std::memcpy (&weights, w + groupSize * (k + j), sizeof (weights));
                // Lane l adds its products in order k, k+1, …, which is the same order as the
                // scalar loop.
                sum += x * weights;
            }
        }
        // The remainder when n is not a multiple of 4: for n = 5, bins 0–3 go through the
        // transpose and bin 4 through this loop.
        for (; k < n; ++k)
        {
            const Quad x = { x0[k], x1[k], x2[k], x3[k] };
            Quad weights;
            std::memcpy (&weights, w + groupSize * k, sizeof (weights));
            sum += x * weights;
        }

        // Places marked -1 are padding in a partly filled group and are never written.
        for (int l = 0; l < groupSize; ++l)
            if (outIndex[l] >= 0)
                out[outIndex[l]] = sum[l];
    }
}
} // namespace

FilterBank::FilterBankObj::FilterBankObj (int size, float rate, int count)
    : dataSize (size), sampleRate (rate), numFilters (count)
{
    // A negative count gives no filters at all.
    filters.resize ((size_t) std::max (0, count));
}

FilterBank::FilterBank (Scale::Type targetType)
    : type (targetType)
{
}

FilterBank::~FilterBank() = default;

//==============================================================================
bool FilterBank::needsRebuild (const FilterBankObj& bank, int dataSize, float sampleRate, int numFilters)
{
    // A NaN sample rate never compares equal, so it always rebuilds.
    return dataSize != bank.dataSize || ! (sampleRate == bank.sampleRate) || numFilters != bank.numFilters;
}

void FilterBank::hzToTarget (std::vector<float>* output, const std::vector<float>& input,
                             float sampleRate, int numFilters)
{
    // The bank is rebuilt only when the input length, rate or count differs from the stored
    // values.
    if (needsRebuild (hzToTargetObj, (int) input.size(), sampleRate, numFilters))
        createFilterBankHzToTarget (&hzToTargetObj, (int) input.size(), sampleRate, numFilters);

    applyFilterBank (output, input, hzToTargetObj);
}

void FilterBank::targetToHz (std::vector<float>* output, const std::vector<float>& input,
                             float sampleRate, int numFilters)
{
    if (needsRebuild (targetToHzObj, (int) input.size(), sampleRate, numFilters))
        createFilterBankTargetToHz (&targetToHzObj, (int) input.size(), sampleRate, numFilters);

    applyFilterBank (output, input, targetToHzObj);
}

//==============================================================================
void FilterBank::clearBank (FilterBankObj* bank, int dataSize, float sampleRate, int numFilters)
{
    // The parameters are stored even when startBuild then refuses, so an empty bank is not rebuilt
    // on every frame and applying it yields zeros.
    bank->dataSize = dataSize;
    bank->sampleRate = sampleRate;
    bank->numFilters = numFilters;
    bank->filters.resize ((size_t) std::max (0, numFilters));

    for (auto& f : bank->filters)
    {
        f.data.clear();
        f.minIndex = -1;
        f.maxIndex = -1;
    }
    bank->packedRuns.clear();
    bank->packedWeights.clear();
    bank->packedFirst.clear();
    bank->packedOut.clear();
    // A zero count keeps applyFilterBank on the filter-by-filter path until packFilters runs.
    bank->numPacked = 0;
}

void FilterBank::packFilters (FilterBankObj* bank)
{
    const auto& filters = bank->filters;
    std::vector<int> order (filters.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;

    const auto length = [&filters] (int i) { return (int) filters[(size_t) i].data.size(); };
    // The stable sort keeps equal-length filters in index order. For example, lengths 4,4,5,4,4
    // give a length-4 run of filters 0,1,3,4 and a length-5 run of filter 2 padded with three
    // unused places.
    std::stable_sort (order.begin(), order.end(), [&length] (int a, int b) { return length (a) < length (b); });

    bank->packedRuns.clear();
    bank->packedWeights.clear();
    bank->packedFirst.clear();
    bank->packedOut.clear();

    for (size_t begin = 0; begin < order.size();)
    {
        const int len = length (order[begin]);
        size_t end = begin;
        while (end < order.size() && length (order[end]) == len)
            ++end;

        FilterBankObj::PackedRun run;
        run.length = len;
        // Number of groups, rounded up.
        run.numGroups = (int) ((end - begin + groupSize - 1) / groupSize);
        run.weightsBegin = bank->packedWeights.size();
        run.groupsBegin = bank->packedFirst.size();

        for (int g = 0; g < run.numGroups; ++g)
        {
            const size_t groupBegin = begin + (size_t) (g * groupSize);
            const size_t weightsAt = bank->packedWeights.size();
            // Zero-filled, so padding lanes contribute nothing.
            bank->packedWeights.resize (weightsAt + (size_t) (groupSize * len), 0.0f);
            for (int l = 0; l < groupSize; ++l)
            {
                // An unused place reads bin 0 with zero weights and is never written.
                const bool used = groupBegin + (size_t) l < end;
                const auto& f = filters[(size_t) (used ? order[groupBegin + (size_t) l] : 0)];
                bank->packedFirst.push_back (used ? f.firstIndex() : 0);
                bank->packedOut.push_back (used ? order[groupBegin + (size_t) l] : -1);
                // Weight k of lane l is stored at 4 × k + l, which is the row layout that
                // applyPackedRun reads.
                if (used)
                    for (int k = 0; k < len; ++k)
                        bank->packedWeights[weightsAt + (size_t) (groupSize * k + l)] = f.data[(size_t) k];
            }
        }

        bank->packedRuns.push_back (run);
        begin = end;
    }

    // Matching filters.size() is how applyFilterBank knows the packed copy is current.
    bank->numPacked = filters.size();
}

bool FilterBank::startBuild (FilterBankObj* bank, int dataSize, float sampleRate, int numFilters, Axis* axis) const
{
    clearBank (bank, dataSize, sampleRate, numFilters);

    axis->nyquist = sampleRate * 0.5f;
    // Nothing sensible to build without input bins or a positive rate: the filters stay empty.
    if (dataSize <= 0 || numFilters <= 0 || ! (axis->nyquist > 0.0f) || ! std::isfinite (axis->nyquist))
        return false;

    // p0 and p1 are the scale values at 0 and 1; top equals applyScale (nyquist, 0, nyquist), the
    // upper end of the target axis.
    axis->p0 = Scale::applyScale (type, 0.0f, 0.0f, axis->nyquist);
    axis->p1 = Scale::applyScale (type, 1.0f, 0.0f, axis->nyquist);
    axis->top = (axis->p1 - axis->p0) * axis->p1 + axis->p0;
    return true;
}

void FilterBank::createFilterBankHzToTarget (FilterBankObj* bank, int dataSize, float sampleRate, int numFilters)
{
    Axis axis;
    if (! startBuild (bank, dataSize, sampleRate, numFilters, &axis))
        return;

    const auto [nyquist, p0, p1, top] = axis;
    // Converts Hz to a fractional input-bin position.
    const auto binFactor = (float) ((dataSize + 1.0) / nyquist);

    std::vector<float> edges ((size_t) numFilters + 2);
    for (int i = 0; i < numFilters + 2; ++i)
    {
        const float e = (float) i / (float) (numFilters + 1) * top;
        // numFilters + 2 edges equally spaced on the target axis, mapped back to bins; filter j
        // uses edges j, j + 1 and j + 2 as left, peak and right.
        const float hz = Scale::applyScaleInv (type, (e - p0) / (p1 - p0), 0.0f, nyquist) * nyquist;
        edges[(size_t) i] = hz * binFactor;
    }

    for (int j = 0; j < numFilters; ++j)
        fillFilter (&bank->filters[(size_t) j], edges[(size_t) j], edges[(size_t) j + 1], edges[(size_t) j + 2], dataSize);
    packFilters (bank);
}

void FilterBank::createFilterBankTargetToHz (FilterBankObj* bank, int dataSize, float sampleRate, int numFilters)
{
    Axis axis;
    if (! startBuild (bank, dataSize, sampleRate, numFilters, &axis))
        return;

    const auto [nyquist, p0, p1, top] = axis;
    const auto binFactor = (float) ((dataSize + 1.0) / top);

    std::vector<float> edges ((size_t) numFilters + 2);
    for (int i = 0; i < numFilters + 2; ++i)
    {
        const float hz = (float) i / (float) (numFilters + 1) * nyquist;
        // Equally spaced Hz edges taken to target positions; filter j peaks at edge j.
        const float t = (p1 - p0) * Scale::applyScale (type, hz / nyquist, 0.0f, nyquist) + p0;
        edges[(size_t) i] = t * binFactor;
    }

    // Filter 0 stays empty, so output bin 0 (DC) is always 0.
    for (int j = 1; j < numFilters; ++j)
        fillFilter (&bank->filters[(size_t) j], edges[(size_t) j - 1], edges[(size_t) j], edges[(size_t) j + 1], dataSize);
    packFilters (bank);
}

void FilterBank::fillFilter (FilterBankObj::Filter* filter, float left, float peak, float right, int dataSize)
{
    // Widening comes before the area, so a triangle narrower than a bin still gets weights.
    if (dataSize > 1)
        fixSmallTriangles (&left, &right, dataSize);

    // This is the area of a triangle of height 1. Dividing by it makes the weights sum to 1 when
    // the triangle lies within bins 0 … dataSize - 1.
    const double area = (right - peak) / 2.0 + (peak - left) / 2.0;
    if (! (area > zeroThreshold))
        return;

    // minIndex can be negative; firstIndex clamps it to 0 for storage.
    filter->minIndex = (int) std::floor (left);
    filter->maxIndex = std::min ((int) std::ceil (right), dataSize - 1);

    const int first = filter->firstIndex();
    filter->data.assign ((size_t) std::max (0, filter->maxIndex - first + 1), 0.0f);

    // Bin k covers [k, k + 1). For left 1, peak 2, right 3 (area 1), bins 1 and 2 each get 0.5,
    // and bin 3 has zero overlap and stays 0.
    for (int k = first; k <= filter->maxIndex; ++k)
    {
        const float from = std::max (left, (float) k);
        const float to = std::min (right, (float) (k + 1));
        if (to <= from)
            continue;

        filter->data[(size_t) (k - first)] += (float) (computeTriangleAreaBetween (left, peak, right, from, to) / area);
    }
}

void FilterBank::applyFilterBank (std::vector<float>* output, const std::vector<float>& input,
                                  const FilterBankObj& bank)
{
    // One output per requested filter; a resize allocates only when the output grows.
    output->resize ((size_t) std::max (0, bank.numFilters));

    const int numFilters = std::min ((int) output->size(), (int) bank.filters.size());
    const int lastInput = (int) input.size() - 1;
    const float* in = input.data();
    float* out = output->data();

    // A built bank over an input of its own length: every filter lies inside the input, so
    // each run of one length is applied with a fixed number of products. The short lengths
    // of the mel banks (mostly 4 and 5 bins) get loops the compiler unrolls fully.
    if (bank.numPacked > 0 && bank.numPacked == bank.filters.size()
        && (int) output->size() == (int) bank.filters.size() && (int) input.size() >= bank.dataSize)
    {
        // Each run goes to a fixed-length instance when its length is 3 to 8 and to the run-time
        // length otherwise.
        for (const auto& run : bank.packedRuns)
        {
            const float* w = bank.packedWeights.data() + run.weightsBegin;
            const int* first = bank.packedFirst.data() + run.groupsBegin;
            const int* outIndex = bank.packedOut.data() + run.groupsBegin;
            const int g = run.numGroups, len = run.length;
            switch (len)
            {
                case 3: applyPackedRun<3> (w, first, outIndex, g, len, in, out); break;
                case 4: applyPackedRun<4> (w, first, outIndex, g, len, in, out); break;
                case 5: applyPackedRun<5> (w, first, outIndex, g, len, in, out); break;
                case 6: applyPackedRun<6> (w, first, outIndex, g, len, in, out); break;
                case 7: applyPackedRun<7> (w, first, outIndex, g, len, in, out); break;
                case 8: applyPackedRun<8> (w, first, outIndex, g, len, in, out); break;
                default: applyPackedRun<0> (w, first, outIndex, g, len, in, out); break;
            }
        }
        return;
    }

    for (int i = 0; i < numFilters; ++i)
    {
        const auto& f = bank.filters[(size_t) i];
        const int first = f.firstIndex();
        // Clamped to the input and to the stored weights, so a shorter input simply drops the
        // trailing products.
        const int count = std::min ({ f.maxIndex, lastInput, first + (int) f.data.size() - 1 }) - first + 1;

        // Summed in bin order, one product at a time: the results must not depend on how
        // the weights are stored.
        float sum = 0.0f;
        if (count > 0)
        {
            const float* x = in + first;
            const float* w = f.data.data();
            for (int k = 0; k < count; ++k)
                sum += x[k] * w[k];
        }

        out[i] = sum;
    }

    // Outputs beyond the available filters are set to 0.
    std::fill (output->begin() + numFilters, output->end(), 0.0f);
}

//==============================================================================
float FilterBank::applyScale (float freq, float lo, float hi) const
{
    const float p0 = Scale::applyScale (type, 0.0f, lo, hi);
    const float p1 = Scale::applyScale (type, 1.0f, lo, hi);
    // Normalises freq into 0 … 1 over lo … hi, then applies the same affine map as the builders.
    return (p1 - p0) * Scale::applyScale (type, (freq - lo) / (hi - lo), lo, hi) + p0;
}

float FilterBank::applyScaleInv (float pos, float lo, float hi) const
{
    const float p0 = Scale::applyScale (type, 0.0f, lo, hi);
    const float p1 = Scale::applyScale (type, 1.0f, lo, hi);
    // Reverses applyScale: removes the affine map, inverts the scale and scales back to lo … hi.
    return lo + (hi - lo) * Scale::applyScaleInv (type, (pos - p0) / (p1 - p0), lo, hi);
}

//==============================================================================
float FilterBank::computeTriangleY (float left, float peak, float right, float x)
{
    // The triangle has height 1 at peak: for left 0, peak 2, right 4, x = 3 gives 1 - 1/2 = 0.5.
    if (x <= left || x >= right)
        return 0.0f;
    if (x <= peak)
        return (x - left) / (peak - left);
    return 1.0f - (x - peak) / (right - peak);
}

float FilterBank::computeTriangleAreaBetween (float left, float peak, float right, float from, float to)
{
    if (right < from || left > to)
        return 0.0f;

    // Sorting the corners together with from and to splits the span into pieces where the triangle
    // is linear, so the trapezoid on each piece is exact; pieces outside from … to are skipped.
    std::array<float, 5> points { left, peak, right, from, to };
    std::sort (points.begin(), points.end());

    float area = 0.0f;
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const float x0 = points[i];
        const float x1 = points[i + 1];
        if (to <= x0 || from >= x1)
            continue;

        const float y0 = computeTriangleY (left, peak, right, x0);
        const float y1 = computeTriangleY (left, peak, right, x1);
        area += (y0 + y1) * 0.5f * (x1 - x0);
    }

    return area;
}

void FilterBank::fixSmallTriangles (float* left, float* right, int dataSize)
{
    if (dataSize < 2 || *right - *left >= 2.0f)
        return;

    // Widens about the centre to 2 bins, then shifts inside 0 … dataSize - 1. For example, 0.2 …
    // 0.6 becomes -0.6 … 1.4 and then 0 … 2.
    const float d = (2.0f - (*right - *left)) / 2.0f;
    *left -= d;
    *right += d;

    if (*left < 0.0f)
    {
        *right -= *left;
        *left = 0.0f;
    }

    const auto last = (float) (dataSize - 1);
    if (*right > last)
    {
        *left -= *right - last;
        *right = last;
    }
}
} // namespace vk

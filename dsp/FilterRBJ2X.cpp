#include "dsp/FilterRBJ2X.h"

namespace vk
{
FilterRBJ2X::FilterRBJ2X (Type t, float sr, float cutoff)
    : type (t), sampleRate (sr), cutoffFreq (cutoff)
{
    calcFilterCoeffs();
}

FilterRBJ2X::FilterRBJ2X (const FilterRBJ2X& other)
    : FilterRBJ2X (other.type, other.sampleRate, other.cutoffFreq)
{
}

void FilterRBJ2X::setCutoffFreq (float hz)
{
    cutoffFreq = hz;
    calcFilterCoeffs();
}

void FilterRBJ2X::setQFactor (float q)
{
    qFactor = q;
    calcFilterCoeffs();
}

void FilterRBJ2X::setSampleRate (float hz)
{
    sampleRate = hz;
    calcFilterCoeffs();
}

void FilterRBJ2X::process (Span<float> samples) noexcept
{
    processBlock (samples.data(), samples.data(), (int) samples.size());
}

void FilterRBJ2X::processMany (FilterRBJ2X* const* filters, const float* const* inputs,
                               float* const* outputs, int numFilters, int numSamples)
{
    if (filters == nullptr || inputs == nullptr || outputs == nullptr || numSamples <= 0)
        return;

    int i = 0;
    for (; i + 4 <= numFilters; i += 4)
        processLanes<2> (filters + i, inputs + i, outputs + i, 4, numSamples);

    switch (numFilters - i)
    {
        case 3: processLanes<2> (filters + i, inputs + i, outputs + i, 3, numSamples); break;
        case 2: processLanes<1> (filters + i, inputs + i, outputs + i, 2, numSamples); break;
        case 1: filters[i]->processBlock (inputs[i], outputs[i], numSamples); break;
        default: break;
    }
}

void FilterRBJ2X::processBlock (const float* in, float* out, int numSamples)
{
    // Local copies keep the recursion in registers.
    const BiquadRBJ::Coeffs c = state.coeffs;
    BiquadRBJ::Memory m0 = state.memory[0];
    BiquadRBJ::Memory m1 = state.memory[1];

    for (int n = 0; n < numSamples; ++n)
        out[n] = (float) BiquadRBJ::processSample (c, m1, BiquadRBJ::processSample (c, m0, in[n]));

    state.memory[0] = m0;
    state.memory[1] = m1;
}

namespace
{
// Two filters side by side in one SSE2 register of doubles (a GCC/Clang vector extension).
// The element-wise operations are double-precision IEEE operations in the same order as
// BiquadRBJ::processSample, so every lane gives exactly the scalar result.
typedef double Pair __attribute__ ((vector_size (16)));
} // namespace

// numPairs x 2 independent recursions run together: x is the input, u the first section's
// output, y the second's. The second section's input history is the first section's output
// history (memory[1].x1 == memory[0].y1 and memory[1].x2 == memory[0].y2 at every step, from
// zero at construction), so it is kept once, in u1 and u2: fewer registers, the same
// arithmetic. Unused lanes read the first input with zero coefficients and are never written
// back.
template <int numPairs>
void FilterRBJ2X::processLanes (FilterRBJ2X* const* filters, const float* const* inputs,
                                float* const* outputs, int numLanes, int numSamples)
{
    static_assert (numPairs == 1 || numPairs == 2, "up to four lanes");
    constexpr int maxLanes = 2 * numPairs;

    const float* src[maxLanes];
    Pair b0[numPairs] {}, b1[numPairs] {}, b2[numPairs] {}, a1[numPairs] {}, a2[numPairs] {};
    Pair x1[numPairs] {}, x2[numPairs] {}, u1[numPairs] {}, u2[numPairs] {}, y1[numPairs] {}, y2[numPairs] {};

    for (int l = 0; l < maxLanes; ++l)
    {
        src[l] = inputs[l < numLanes ? l : 0];
        if (l >= numLanes)
            continue;

        const State& st = filters[l]->state;
        const int p = l / 2, e = l % 2;
        b0[p][e] = st.coeffs.b0;
        b1[p][e] = st.coeffs.b1;
        b2[p][e] = st.coeffs.b2;
        a1[p][e] = st.coeffs.a1;
        a2[p][e] = st.coeffs.a2;
        x1[p][e] = st.memory[0].x1;
        x2[p][e] = st.memory[0].x2;
        u1[p][e] = st.memory[0].y1;
        u2[p][e] = st.memory[0].y2;
        y1[p][e] = st.memory[1].y1;
        y2[p][e] = st.memory[1].y2;
    }

    for (int n = 0; n < numSamples; ++n)
    {
        for (int p = 0; p < numPairs; ++p)
        {
            const Pair x = { src[2 * p][n], src[2 * p + 1][n] };
            const Pair u = b0[p] * x + b1[p] * x1[p] + b2[p] * x2[p] - a1[p] * u1[p] - a2[p] * u2[p];
            const Pair y = b0[p] * u + b1[p] * u1[p] + b2[p] * u2[p] - a1[p] * y1[p] - a2[p] * y2[p];
            x2[p] = x1[p];
            x1[p] = x;
            u2[p] = u1[p];
            u1[p] = u;
            y2[p] = y1[p];
            y1[p] = y;

            outputs[2 * p][n] = (float) y[0];
            if (2 * p + 1 < numLanes)
                outputs[2 * p + 1][n] = (float) y[1];
        }
    }

    for (int l = 0; l < numLanes; ++l)
    {
        State& st = filters[l]->state;
        const int p = l / 2, e = l % 2;
        st.memory[0] = { u1[p][e], u2[p][e], x1[p][e], x2[p][e] };
        st.memory[1] = { y1[p][e], y2[p][e], u1[p][e], u2[p][e] };
    }
}

void FilterRBJ2X::calcFilterCoeffs()
{
    state.coeffs = BiquadRBJ::computeCoeffs (type, sampleRate, cutoffFreq, qFactor);
}
} // namespace vk

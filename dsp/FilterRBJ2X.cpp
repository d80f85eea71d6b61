#include "dsp/FilterRBJ2X.h"

FilterRBJ2X::FilterRBJ2X (int t, float sr, float cutoff)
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

void FilterRBJ2X::process (std::vector<float>* samples)
{
    if (samples != nullptr)
        processBlock (samples->data(), samples->data(), (int) samples->size());
}

void FilterRBJ2X::processMany (FilterRBJ2X* const* filters, const float* const* inputs,
                               float* const* outputs, int numFilters, int numSamples)
{
    if (filters == nullptr || inputs == nullptr || outputs == nullptr || numSamples <= 0)
        return;

    int i = 0;
    for (; i + 4 <= numFilters; i += 4)
        processLanes<4> (filters + i, inputs + i, outputs + i, numSamples);

    switch (numFilters - i)
    {
        case 3: processLanes<3> (filters + i, inputs + i, outputs + i, numSamples); break;
        case 2: processLanes<2> (filters + i, inputs + i, outputs + i, numSamples); break;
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
        out[n] = BiquadRBJ::processSample (c, m1, BiquadRBJ::processSample (c, m0, in[n]));

    state.memory[0] = m0;
    state.memory[1] = m1;
}

namespace
{
// Four filters side by side in one SSE register (a GCC/Clang vector extension). The element-wise
// operations are single-precision IEEE operations in the same order as
// BiquadRBJ::processSample, so every lane gives exactly the scalar result.
typedef float Lanes __attribute__ ((vector_size (16)));
} // namespace

// Up to four independent recursions run together: the cost is about that of one filter.
// Unused lanes read the first input with zero coefficients and are never written back.
template <int numLanes>
void FilterRBJ2X::processLanes (FilterRBJ2X* const* filters, const float* const* inputs,
                                float* const* outputs, int numSamples)
{
    static_assert (numLanes >= 1 && numLanes <= 4, "one SSE register holds four lanes");

    const float* src[4] = { inputs[0], inputs[0], inputs[0], inputs[0] };
    Lanes b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
    Lanes y1[2] {}, y2[2] {}, x1[2] {}, x2[2] {};

    for (int l = 0; l < numLanes; ++l)
    {
        const State& st = filters[l]->state;
        src[l] = inputs[l];
        b0[l] = st.coeffs.b0;
        b1[l] = st.coeffs.b1;
        b2[l] = st.coeffs.b2;
        a1[l] = st.coeffs.a1;
        a2[l] = st.coeffs.a2;
        for (int s = 0; s < 2; ++s)
        {
            y1[s][l] = st.memory[s].y1;
            y2[s][l] = st.memory[s].y2;
            x1[s][l] = st.memory[s].x1;
            x2[s][l] = st.memory[s].x2;
        }
    }

    for (int n = 0; n < numSamples; ++n)
    {
        Lanes v = { src[0][n], src[1][n], src[2][n], src[3][n] };

        for (int s = 0; s < 2; ++s)
        {
            const Lanes y = b0 * v + b1 * x1[s] + b2 * x2[s] - a1 * y1[s] - a2 * y2[s];
            x2[s] = x1[s];
            x1[s] = v;
            y2[s] = y1[s];
            y1[s] = y;
            v = y;
        }

        for (int l = 0; l < numLanes; ++l)
            outputs[l][n] = v[l];
    }

    for (int l = 0; l < numLanes; ++l)
    {
        State& st = filters[l]->state;
        for (int s = 0; s < 2; ++s)
        {
            st.memory[s].y1 = y1[s][l];
            st.memory[s].y2 = y2[s][l];
            st.memory[s].x1 = x1[s][l];
            st.memory[s].x2 = x2[s][l];
        }
    }
}

void FilterRBJ2X::calcFilterCoeffs()
{
    state.coeffs = BiquadRBJ::computeCoeffs (type, sampleRate, cutoffFreq, qFactor);
}

#pragma once

#include <cmath>
#include <complex>
#include <vector>

class ParamSmoother;

// Static helpers over the system's float and complex buffers: decibels, masks, phases,
// element-wise arithmetic. Functions take an output by pointer and an input by const reference.
class Utils
{
public:
    Utils() = delete;

    // Filling, copying and resizing
    static void fillZero (std::vector<float>* buf);
    static void fillZero (std::vector<std::complex<float>>* buf);
    static void fillZero (std::vector<int>* buf);
    static void fillZero (std::vector<float>* buf, int count);
    static void fillValue (std::vector<float>* buf, float value);
    static void resizeFillZeros (std::vector<float>* buf, int newSize);
    static void append (std::vector<float>* buf, const float* src, int count);
    static void copyBuf (float* dst, const float* src, int count);
    static void insertValues (std::vector<float>* buf, int pos, int count, float value);
    static void removeValuesCyclic (std::vector<float>* buf, int endPos, int count);
    static void reverse (std::vector<float>* buf);

    // Element-wise arithmetic
    static void addBuffers (std::vector<float>* a, const std::vector<float>& b);
    static void addBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b);
    static void addBuffers (std::vector<float>* out, const std::vector<float>& a, const std::vector<float>& b);
    static void substractBuffers (std::vector<float>* a, const std::vector<float>& b);
    static void substractBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b);
    static void multBuffers (std::vector<float>* a, const std::vector<float>& b);
    static void multBuffers (std::vector<std::complex<float>>* spectrum, const std::vector<float>& gains);
    static void multBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b);
    static void multValue (std::vector<float>* buf, float factor);
    static void multValue (std::vector<std::complex<float>>* buf, float factor);
    static void computeOpposite (std::vector<float>* buf);
    static void computeNormOpposite (std::vector<float>* buf);
    static void computeSquareConjugate (std::vector<std::complex<float>>* buf);
    static void clipMin (std::vector<float>* buf, float floor);
    static void clipMax (std::vector<float>* buf, float ceiling);
    static void applyGain (const std::vector<float>& input, std::vector<float>* output, ParamSmoother* smoother);

    // Reductions and search
    static float computeSum (const std::vector<float>& buf);
    static float computeMin (const std::vector<float>& buf);
    static float computeMax (const std::vector<float>& buf);
    static int findMaxIndex (const std::vector<float>& buf, int first, int last);

    // Decibels, normalised positions and shaping
    // Inline: the scales call these once per bin of every frame.
    static float ampToDB (float amp) { return (float) ((double) std::log (std::fabs (amp)) * dbFactor); }
    static float ampToDB (float amp, float threshold, float floorValue);
    static void ampToDB (float* dst, const float* src, int count, float threshold, float floorValue);
    static void ampToDB (std::vector<float>* out, const std::vector<float>& in, float threshold, float floorValue);
    static float DBToAmp (float dB) { return std::exp (dB * dbFactorInv); }
    static void DBToAmp (std::vector<float>* buf);
    static float normalizedYTodB (float amp, float minDB, float maxDB);
    static void normalizedYTodB (const std::vector<float>& in, float minDB, float maxDB, std::vector<float>* out);
    static float normalizedYTodBInv (float pos, float minDB, float maxDB);
    static float applyGamma (float t, float gamma);
    static float normalize (float value, float minValue, float maxValue);
    static void normalize (std::vector<float>* buf, float minValue, float maxValue);
    static void normalize (std::vector<float>* buf);

    // Spectrum conversions
    static void complexToMagn (std::vector<float>* magns, const std::vector<std::complex<float>>& spectrum);
    static void complexToMagnPhase (std::vector<float>* magns, std::vector<float>* phases,
                                    const std::vector<std::complex<float>>& spectrum);
    static void magnPhaseToComplex (std::vector<std::complex<float>>* spectrum,
                                    const std::vector<float>& magns, const std::vector<float>& phases);
    static void fillSecondFftHalf (const std::vector<std::complex<float>>& half,
                                   std::vector<std::complex<float>>* full);
    static void FftIdsToSamplesIds (const std::vector<float>& phases, std::vector<int>* indices);

    // Phase
    static float fmod_negative (float x, float m);
    static float princarg (float phase);
    static void findNextPhase (float* phase, float reference);
    static void unwrapPhases (std::vector<float>* phases, bool wrapFirst);

    // Other operations
    static void fillMissingValues (std::vector<float>* values, bool extendEnd, float undefinedValue);
    static void smooth (std::vector<float>* values, std::vector<float>* prevValues, float factor);
    static int nearestPowerOfTwo (int n);
    static void mixParamToCoeffs (float mix, float* first, float* second, float secondAtTop);
    static bool segSegIntersect (float segA[2][2], float segB[2][2]);
    static float trapezoidArea (float a, float b, float h);

private:
    static constexpr double dbFactor = 8.685889638065037; // 20 / ln 10
    static constexpr float dbFactorInv = 0.115129255f;     // ln 10 / 20
};

#pragma once

#include <memory>
#include <vector>

namespace vk
{
class AmpAxis;
class Axis;
class Curve;
class FreqAxis;
class SmoothCurveDB;
class SpectrumView;

// The plug-in's spectrum display: a logarithmic frequency axis, a decibel axis (-119 to
// 10 dB) and three smoothed curves (ketra, harmonic, output) registered on a SpectrumView,
// drawn in that order. Message thread only; the render thread reads the curves and axes as
// described in OpenGLNanoVGComponent.
class KetraSpectrum
{
public:
    static constexpr float minDB = -119.0f;
    static constexpr float maxDB = 10.0f;
    static constexpr int numBands = 256;

    // The view is not owned and must outlive this object's registrations.
    KetraSpectrum (SpectrumView* view, float sampleRate, int bufferSize);
    virtual ~KetraSpectrum();

    KetraSpectrum (const KetraSpectrum&) = delete;
    KetraSpectrum& operator= (const KetraSpectrum&) = delete;

    // New sample rate or analysis size: axis range, curve scales, smoothing restarted.
    void reset (int bufferSize, float sampleRate);

    // One magnitude half spectrum (0 Hz to Nyquist) per curve.
    void updateCurves (const std::vector<float>& ketra, const std::vector<float>& harmonic,
                       const std::vector<float>& output);

    // mix from -1 (harmonic mixed out) to 1 (ketra mixed out); fades that curve.
    void setMix (float mix);

    // Smoothing coefficient for a sample rate: exp(-2 pi / (0.0014 sampleRate)).
    static float computeSmoothCoeff (float sampleRate);

    const Curve& getKetraCurve() const { return *ketraCurve; }
    const Curve& getHarmonicCurve() const { return *harmonicCurve; }
    const Curve& getOutputCurve() const { return *outputCurve; }
    const Axis& getHAxis() const { return *hAxis; }
    const Axis& getVAxis() const { return *vAxis; }

private:
    void createAxes (SpectrumView* view, float sampleRate, int bufferSize);
    void createCurves (float sampleRate);

    SpectrumView* view;

    std::unique_ptr<AmpAxis> ampAxis;
    std::unique_ptr<Axis> hAxis;
    std::unique_ptr<FreqAxis> freqAxis;
    std::unique_ptr<Axis> vAxis;

    std::unique_ptr<Curve> ketraCurve;
    std::unique_ptr<SmoothCurveDB> ketraSmooth;
    std::unique_ptr<Curve> harmonicCurve;
    std::unique_ptr<SmoothCurveDB> harmonicSmooth;
    std::unique_ptr<Curve> outputCurve;
    std::unique_ptr<SmoothCurveDB> outputSmooth;
};
} // namespace vk

#include "display/KetraSpectrum.h"

#include "display/AmpAxis.h"
#include "display/Axis.h"
#include "display/Curve.h"
#include "display/FreqAxis.h"
#include "display/SmoothCurveDB.h"
#include "display/SpectrumView.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
constexpr float defaultSmoothCoeff = 0.90323865f; // computeSmoothCoeff (44100)
constexpr int legendColor[4] = { 170, 170, 170, 255 };

struct CurveStyle
{
    const char* description;
    int r, g, b;
    bool fill;
    int fillAlpha;
    float lineWidth;
};

constexpr CurveStyle ketraStyle { "ketra", 49, 188, 255, true, 127, 2.0f };
constexpr CurveStyle harmonicStyle { "harmo", 162, 61, 243, true, 127, 1.5f };
constexpr CurveStyle outputStyle { "out", 200, 200, 255, false, 0, 1.5f };

std::unique_ptr<Curve> makeCurve (const CurveStyle& style, float sampleRate)
{
    auto curve = std::make_unique<Curve> (KetraSpectrum::numBands);
    curve->setDescription (style.description, legendColor);
    curve->setXScale (Scale::Type::log, 0.0f, sampleRate * 0.5f);
    curve->setYScale (Scale::Type::dB, KetraSpectrum::minDB, KetraSpectrum::maxDB);
    curve->setColor (style.r, style.g, style.b);
    if (style.fill)
    {
        curve->setFill (true);
        curve->setFillColor (style.r, style.g, style.b, style.fillAlpha);
    }
    curve->setLineWidth (style.lineWidth);
    return curve;
}

std::unique_ptr<SmoothCurveDB> makeSmoother (Curve* curve, float sampleRate)
{
    return std::make_unique<SmoothCurveDB> (curve, defaultSmoothCoeff, KetraSpectrum::numBands,
                                            KetraSpectrum::minDB, KetraSpectrum::minDB,
                                            KetraSpectrum::maxDB, sampleRate);
}

void setOpacity (Curve& curve, float alpha)
{
    curve.setAlpha (alpha);
    curve.setFillAlpha (alpha * 0.5f);
}
} // namespace

KetraSpectrum::KetraSpectrum (SpectrumView* viewIn, float sampleRate, int bufferSize)
    : view (viewIn)
{
    createAxes (view, sampleRate, bufferSize);
    createCurves (sampleRate);
}

KetraSpectrum::~KetraSpectrum()
{
    freqAxis.reset();
    ampAxis.reset();
    hAxis.reset();
    vAxis.reset();
    ketraCurve.reset();
    ketraSmooth.reset();
    harmonicCurve.reset();
    harmonicSmooth.reset();
    outputCurve.reset();
    outputSmooth.reset();
}

void KetraSpectrum::createAxes (SpectrumView* viewIn, float sampleRate, int bufferSize)
{
    hAxis = std::make_unique<Axis>();
    freqAxis = std::make_unique<FreqAxis> (true, Scale::Type::log);
    vAxis = std::make_unique<Axis>();
    ampAxis = std::make_unique<AmpAxis> (true, AmpAxis::Density::every20dB);

    viewIn->setHAxis (hAxis.get());
    viewIn->setVAxis (vAxis.get());

    freqAxis->init (hAxis.get(), bufferSize, sampleRate);
    freqAxis->reset (bufferSize, sampleRate);

    ampAxis->init (vAxis.get(), minDB, maxDB);
}

void KetraSpectrum::createCurves (float sampleRate)
{
    ketraCurve = makeCurve (ketraStyle, sampleRate);
    ketraSmooth = makeSmoother (ketraCurve.get(), sampleRate);
    harmonicCurve = makeCurve (harmonicStyle, sampleRate);
    harmonicSmooth = makeSmoother (harmonicCurve.get(), sampleRate);
    outputCurve = makeCurve (outputStyle, sampleRate);
    outputSmooth = makeSmoother (outputCurve.get(), sampleRate);

    int width, height;
    view->getViewSize (&width, &height);

    // Registration order is drawing order: ketra, harmonic over it, output on top.
    for (auto* curve : { ketraCurve.get(), harmonicCurve.get(), outputCurve.get() })
    {
        curve->setViewSize ((float) width, (float) height);
        view->addCurve (curve);
    }
}

void KetraSpectrum::reset (int bufferSize, float sampleRate)
{
    freqAxis->reset (bufferSize, sampleRate);

    for (auto* curve : { ketraCurve.get(), harmonicCurve.get(), outputCurve.get() })
        curve->setXScale (Scale::Type::log, 0.0f, sampleRate * 0.5f);

    const auto smoothCoeff = computeSmoothCoeff (sampleRate);
    ketraSmooth->reset (sampleRate, smoothCoeff);
    harmonicSmooth->reset (sampleRate, smoothCoeff);
    outputSmooth->reset (sampleRate, smoothCoeff);
}

void KetraSpectrum::updateCurves (const std::vector<float>& ketra, const std::vector<float>& harmonic,
                                  const std::vector<float>& output)
{
    ketraSmooth->setValues (ketra);
    harmonicSmooth->setValues (harmonic);
    outputSmooth->setValues (output);
}

void KetraSpectrum::setMix (float mix)
{
    // Outside -1..1 the square roots below would have no real value.
    mix = std::clamp (mix, -1.0f, 1.0f);

    if (mix <= 0.0f)
    {
        setOpacity (*harmonicCurve, std::pow (1.0f + mix, 0.5f));
        setOpacity (*ketraCurve, 1.0f);
    }

    if (mix >= 0.0f)
    {
        setOpacity (*ketraCurve, std::pow (1.0f - mix, 0.5f));
        setOpacity (*harmonicCurve, 1.0f);
    }
}

float KetraSpectrum::computeSmoothCoeff (float sampleRate)
{
    const auto period = 0.0014f * sampleRate;
    return (float) std::exp (-2.0 * 3.141592653589793 / (double) period);
}
} // namespace vk

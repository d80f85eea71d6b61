#pragma once

#include "dsp/ProcessSpec.h"
#include "dsp/Scale.h"
#include "separation/tracker/AnalysisAxis.h"
#include "separation/tracker/Partial.h"
#include "separation/tracker/PartialAssociation.h"
#include "separation/tracker/PartialDetection.h"
#include "separation/tracker/PartialEnvelopes.h"

#include <memory>
#include <vector>

namespace vk
{
// Finds the sinusoidal partials of each analysis frame of one channel, follows them from
// frame to frame, and splits the frame's spectrum into a harmonic and a ketra envelope.
// It brings the frame onto the analysis axis and back, and runs its three parts on it:
// PartialDetection, PartialAssociation and PartialEnvelopes.
//
// Per frame, in this order: setData, detectPartials, filterPartials, extractKetraEnvelope,
// then getKetraEnvelope / getHarmonicEnvelope, each followed by denormData.
//
// The analysis axis has N/2+1 points spaced evenly on the mel scale, with amplitudes in
// normalised dB (0 at -120 dB, 1 at 0 dB). A partial's freq is a position on that axis
// divided by N/2.
//
// Threads: everything runs on the audio thread; a tracker is never shared. prepare reserves
// the per-frame storage, so that a frame allocates nothing once the sizes have settled.
class PartialTracker
{
public:
    // Allocates nothing: prepare sizes everything.
    PartialTracker() = default;

    PartialTracker (const PartialTracker&) = delete;
    PartialTracker& operator= (const PartialTracker&) = delete;

    // Forgets every frame-to-frame state; settings and the identity counter stay.
    void reset() noexcept;
    // Allocates: takes the ProcessSpec's frame size and sample rate, reserves the per-frame storage
    // and builds the filter banks, then resets.
    void prepare (const ProcessSpec& spec);

    void setThreshold (float dB) noexcept { detection.setThreshold (dB); }

    //==============================================================================
    // The frame path
    // The frame's magnitudes: the whole analysis reads nothing else.
    void setData (const std::vector<float>& magns);
    void detectPartials();
    void filterPartials();
    void extractKetraEnvelope();
    void getKetraEnvelope (std::vector<float>* out) const { *out = envelopes.getKetraEnvelope(); }
    void getHarmonicEnvelope (std::vector<float>* out) const { *out = envelopes.getHarmonicEnvelope(); }

    //==============================================================================
    // Way back to linear bins and amplitudes
    void denormData (std::vector<float>* data);
    // denormData without its last step: positions on the normalised dB axis (0 at -120 dB,
    // 1 at 0 dB) at the linear bins, for callers that only need ratios of amplitudes.
    void denormPositions (std::vector<float>* data);
    // The last step of denormData: positions to amplitudes.
    static void positionsToAmps (std::vector<float>* data);

    // Adds (reverse: removes) the A-weighting above about 1 kHz to values on the axis.
    void preProcessAWeighting (std::vector<float>* data, bool reverse) const;

    //==============================================================================
    // Inspection
    // The frame on the analysis axis, as the parts see it.
    const std::vector<float>& getAnalysisFrame() const noexcept { return currentMagns; }
    // The tracks output by the last filterPartials (the detections before it).
    const std::vector<Partial>& getPartials() const noexcept { return resultPartials; }
    const PartialAssociation& getAssociation() const noexcept { return association; }
    const PartialEnvelopes& getEnvelopes() const noexcept { return envelopes; }

private:
    static constexpr float timeSmoothCoeff = 0.5f;

    void reserveStorage (const ProcessSpec& spec);
    int aWeightingStartBin (int numBins) const;
    void computeAWeights (int numBins, float sampleRate);
    void preProcessDataY (std::vector<float>* data);
    void preProcessDataX (std::vector<float>* data);

    int bufferSize = 0;
    float sampleRate = 0.0f;

    PartialDetection detection;
    PartialAssociation association;
    PartialEnvelopes envelopes;

    std::vector<float> currentMagns;
    std::vector<float> timeSmoothPrevMagns;
    std::vector<Partial> detectedPartials; // the frame's detections, swapped into the history
    std::vector<Partial> resultPartials;
    std::vector<Partial> alivePartials;

    Scale scale;
    Scale::Type xScale = Scale::Type::mel;
    Scale::Type yScale = Scale::Type::dB;
    std::vector<float> aWeights;
    std::vector<float> aWeightOffsets; // aWeights on the normalised axis (dB / 120)
    std::vector<float> scaleScratch;   // filter bank output before it replaces its input
};
} // namespace vk

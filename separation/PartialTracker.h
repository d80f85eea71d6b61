#pragma once

#include "dsp/Ring.h"
#include "dsp/Scale.h"
#include "separation/KalmanFilter.h"
#include "separation/TrackIdIndex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vk
{
// Finds the sinusoidal partials of each analysis frame of one channel, follows them from
// frame to frame, and splits the frame's spectrum into a harmonic and a noise envelope.
//
// Per frame, in this order: setData, detectPartials, filterPartials, extractNoiseEnvelope,
// then getNoiseEnvelope / getHarmonicEnvelope, each followed by denormData.
//
// Internally every frame lives on an analysis axis of N/2+1 points spaced evenly on the mel
// scale, with amplitudes in normalised dB (0 at -120 dB, 1 at 0 dB). A partial's freq is a
// position on that axis divided by N/2.
//
// Threads: everything runs on the audio thread; a tracker is never shared. Per-frame lists
// and vectors are members reserved at construction and reset(size, rate), so that a frame
// allocates nothing once the sizes have settled.
class PartialTracker
{
public:
    class Partial
    {
    public:
        enum State
        {
            ALIVE = 0,
            ZOMBIE = 1,
            DEAD = 2
        };

        Partial() = default;
        Partial (const Partial&) = default;
        Partial& operator= (const Partial&) = default;

        // Takes the next identity from the process-wide counter.
        void genNewId();

        static bool freqLess (const Partial& a, const Partial& b) { return a.freq < b.freq; }
        static bool ampLess (const Partial& a, const Partial& b) { return a.amp < b.amp; }
        static bool idLess (const Partial& a, const Partial& b) { return a.id < b.id; }
        static bool cookieLess (const Partial& a, const Partial& b) { return a.cookie < b.cookie; }

        int peakIndex = 0;
        int leftIndex = 0;
        int rightIndex = 0;
        float freq = 0.0f;
        float amp = 0.0f;
        float peakHeight = 0.0f; // scratch of one detection pass
        int64_t id = -1;
        State state = ALIVE;
        bool wasAlive = false;
        int64_t zombieAge = 0;
        int64_t age = 0;
        float cookie = 0.0f;
        KalmanFilter kalmanFilter { 0.01f, 0.01f, 5.0f };
        float predictedFreq = 0.0f;

        // The next free identity, shared by every tracker in the process (all channels and
        // all plug-in instances, possibly on several host threads), hence atomic. Never reset.
        static std::atomic<int64_t> _currentId;
    };

    PartialTracker (int bufferSize, float sampleRate);
    ~PartialTracker();

    PartialTracker (const PartialTracker&) = delete;
    PartialTracker& operator= (const PartialTracker&) = delete;

    // Forgets every frame-to-frame state; settings, weights and the identity counter stay.
    void reset() noexcept;
    // Allocates: takes a new FFT size and sample rate, reserves the per-frame storage and
    // builds the filter banks, then resets.
    void prepare (int bufferSize, float sampleRate);

    //==============================================================================
    // Settings
    void setThreshold (float dB) { threshold = dB; }
    void setMaxDetectFreq (float normalisedFreq) { maxDetectFreq = normalisedFreq; }
    void setTimeSmoothCoeff (float coeff) { timeSmoothCoeff = coeff; }
    void setTimeSmoothNoiseCoeff (float coeff) { timeSmoothNoiseCoeff = coeff; }
    float getMinAmpDB() const { return minAmpDB; }

    //==============================================================================
    // Input and pre-processing
    // The frame's magnitudes: the whole analysis reads nothing else.
    void setData (const std::vector<float>& magns);
    void preProcessTimeSmooth (std::vector<float>* magns);
    void preProcessAWeighting (std::vector<float>* data, bool reverse) const;
    void preProcessDataY (std::vector<float>* data);
    void preProcessDataX (std::vector<float>* data);
    void preProcessDataXY (std::vector<float>* data);
    float processAWeighting (int binNum, int numBins, float value, bool reverse) const;
    void computeAWeights (int numBins, float sampleRate);
    void getPreProcessedMagns (std::vector<float>* out) const { *out = currentMagns; }

    //==============================================================================
    // Way back to linear bins and amplitudes
    void denormData (std::vector<float>* data);
    // denormData without its last step: positions on the normalised dB axis (0 at -120 dB,
    // 1 at 0 dB) at the linear bins, for callers that only need ratios of amplitudes.
    void denormPositions (std::vector<float>* data);
    // The last step of denormData: positions to amplitudes.
    static void positionsToAmps (std::vector<float>* data);
    void denormPartials (std::vector<Partial>* partials) const;
    int denormBinIndex (int index) const;
    static void partialsAmpToAmpDB (std::vector<Partial>* partials);

    //==============================================================================
    // Peak detection
    void detectPartials();
    void detectPartials (const std::vector<float>& magns, std::vector<Partial>* partials);
    // The same list as detectPartials, but without measuring the runs of peaks that the
    // threshold would provably remove after gluing (what the frame path runs).
    void detectPartialsPruned (const std::vector<float>& magns, std::vector<Partial>* partials);

    float computePeakIndexHalfProminenceAvg (const std::vector<float>& magns, int peakIndex,
                                             int leftIndex, int rightIndex) const;
    // The magnitude at a partial's freq, interpolated linearly between its two bins.
    float computePeakMagnInterp (const std::vector<float>& magns, float freq) const;
    static float computePeakIndexAvg (const std::vector<float>& magns, int start, int end);
    static float computePeakIndexAvgSimple (const std::vector<float>& magns, int start, int end);
    static float computePeakProminence (const std::vector<float>& magns, int peakIndex, int leftIndex, int rightIndex);
    static float computePeakHeight (const std::vector<float>& magns, int peakIndex, int leftIndex, int rightIndex);
    static float computePeakHeightDb (const std::vector<float>& magns, int peakIndex, int leftIndex, int rightIndex,
                                      const Partial& partial);
    static float computePeakLowerFoot (const std::vector<float>& magns, int leftIndex, int rightIndex);
    static float computePeakHigherFoot (const std::vector<float>& magns, int leftIndex, int rightIndex);
    static void computePeaksHeights (const std::vector<float>& magns, std::vector<Partial>* partials);
    static bool discardInvalidPeaks (const std::vector<float>& magns, int peakIndex, int leftIndex, int rightIndex);
    static bool discardFlatPartial (const std::vector<float>& magns, int peakIndex, int leftIndex, int rightIndex);
    static void discardFlatPartials (const std::vector<float>& magns, std::vector<Partial>* partials);
    static void suppressZeroFreqPartials (std::vector<Partial>* partials);
    float getThreshold (int binNum) const;
    void thresholdPartialsPeakHeight (std::vector<Partial>* partials) const;
    bool gluePartialBarbs (const std::vector<float>& magns, std::vector<Partial>* partials);
    void suppressBarbs (std::vector<Partial>* partials);

    //==============================================================================
    // Association and filtering
    void filterPartials() { filterPartials (&resultPartials); }
    void filterPartials (std::vector<Partial>* partials);
    void associatePartialsPARSHL (const std::vector<Partial>& prevPartials,
                                  std::vector<Partial>* currentPartials,
                                  std::vector<Partial>* remainingPartials);
    void associatePartials (const std::vector<Partial>& prevPartials,
                            std::vector<Partial>* currentPartials,
                            std::vector<Partial>* remainingPartials);
    float getDeltaFreqCoeff (int binNum) const;
    // Largest distance (strictly below it) at which a partial of this frequency is matched.
    float getFreqTolerance (float freq) const;
    bool getAlivePartials (std::vector<Partial>* partials) const;
    void getPartials (std::vector<Partial>* partials) const;
    void getPartialsRAW (std::vector<Partial>* partials) const { *partials = resultPartials; }
    static void removeRealDeadPartials (std::vector<Partial>* partials);
    static int findPartialById (const std::vector<Partial>& partials, int id);
    void clearResult() { resultPartials.clear(); }

    // Number of partial lists held (0, 1 or 2) and entry i, 0 being the newest; for inspection.
    int getNumHistoryEntries() const { return partialsHistory.size(); }
    const std::vector<Partial>& getHistoryEntry (int index) const;

    //==============================================================================
    // Harmonic and noise envelopes
    void extractNoiseEnvelope();
    void extractNoiseEnvelopeSimple();
    void keepOnlyPartials (const std::vector<Partial>& partials, std::vector<float>* data);
    void processMusicalNoise (std::vector<float>* noise);
    void timeSmoothNoise (std::vector<float>* noise);
    void getNoiseEnvelope (std::vector<float>* out) const { *out = noiseEnvelope; }
    void getHarmonicEnvelope (std::vector<float>* out) const { *out = harmonicEnvelope; }
    const Ring<std::vector<float>>& getNoiseHistory() const { return noiseHistory; }

protected:
    // The state is protected rather than private so that tests can hand the analysis a
    // prepared frame on the analysis axis and inspect what it leaves.
    static constexpr float minAmpDB = -120.0f;
    static constexpr float maxAmpDB = 0.0f;
    static constexpr int noiseHistoryLength = 4;

    // A peak found by the scan: its feet and its top bin.
    struct PeakSpan
    {
        int left, top, right;
    };

    void reserveStorage();
    void scanPeaks (const std::vector<float>& magns, int maxIndex, std::vector<PeakSpan>* peaks);
    // Measures a peak of the scan (centroid, amplitude) and appends its partial.
    void appendPartial (const std::vector<float>& magns, const PeakSpan& span, int maxIndex, std::vector<Partial>* partials) const;
    int computeMaxIndex (int numValues) const;
    int aWeightingStartBin (int numBins) const;
    // Sorts by freqLess. The lists met here mostly come in that order already (the scan
    // emits its peaks by frequency, and each frame stores its list sorted), where a sort of
    // these large records is a costly no-op.
    static void sortByFreq (std::vector<Partial>* partials);
    // sortByFreq for a list of three runs [0, end1), [end1, end2), [end2, size).
    void sortThreeRunsByFreq (std::vector<Partial>* partials, size_t end1, size_t end2);
    // Swaps the list in as the newest entry; the list is left with the dropped entry's
    // storage (and contents), so that no frame copies or allocates here.
    void pushHistoryFront (std::vector<Partial>* partials);
    bool hasUniqueTrackIds (const std::vector<Partial>& partials);
    int findPrevSortedIndex (int64_t id) const;
    void associatePassesNaive (std::vector<Partial>* current);
    void associatePassesIndexed (std::vector<Partial>* current);
    void smoothWithPrevious (std::vector<float>* values, std::vector<float>* prev, float coeff) const;

    int bufferSize;
    float sampleRate;
    float threshold = -60.0f;

    std::vector<float> currentMagns;

    // The per-frame partial lists, newest first, at most two: a two-slot ring in place of a
    // double-ended queue, so that pushing a frame copies into storage that is already there.
    Ring<std::vector<Partial>> partialsHistory;
    const std::vector<Partial> noEntry; // what getHistoryEntry gives beyond the entries held

    std::vector<Partial> resultPartials;
    std::vector<float> noiseEnvelope;
    std::vector<float> harmonicEnvelope;
    Ring<std::vector<float>> noiseHistory; // the last frames' noise, for the musical-noise islands
    float maxDetectFreq = -1.0f;
    float timeSmoothCoeff = 0.5f;
    std::vector<float> timeSmoothPrevMagns;
    std::unique_ptr<Scale> scale;
    Scale::Type xScale = Scale::MEL_FILTER;
    Scale::Type yScale = Scale::DB;
    Scale::Type xScaleInv = Scale::MEL_FILTER_INV;
    Scale::Type yScaleInv = Scale::DB_INV;
    float timeSmoothNoiseCoeff = 0.5f;
    std::vector<float> timeSmoothPrevNoise;
    std::vector<float> aWeights;
    std::vector<float> aWeightOffsets; // aWeights on the normalised axis (dB / 120)

    // Per-frame temporaries: cleared and refilled, never shrunk.
    std::vector<Partial> detectedPartials;  // the frame's detections
    std::vector<Partial> gluedPartials;     // output of gluePartialBarbs
    std::vector<Partial> currentPartials;   // the list being associated in filterPartials
    std::vector<Partial> remainingPartials; // partials left without a track
    std::vector<Partial> prevSorted;        // previous partials by frequency
    std::vector<Partial> associatedPartials;
    std::vector<Partial> mergedPartials;    // output of sortThreeRunsByFreq
    std::vector<Partial> alivePartials;
    std::vector<Partial> greedyPrev;        // copies of associatePartials
    std::vector<Partial> greedyCurrent;
    std::vector<PeakSpan> peakSpans;        // the scan's peaks
    std::vector<uint64_t> scanBits;         // the scan's bit sets of walk stops
    std::vector<int> groupMembers;          // indices of one barb group
    std::vector<std::pair<int, int>> partialsByLeftFoot; // (leftIndex, index) by left foot
    std::vector<int> ownerOf;               // prevSorted index -> index in current, or -1
    TrackIdIndex prevIdIndex;               // id -> prevSorted index
    std::vector<float> tolerances;          // frequency tolerance of each current partial
    std::vector<float> curFreqs, prevFreqs; // packed copies for the association passes
    std::vector<int64_t> curIds, prevIds;
    std::vector<int> takenFrom;             // prevSorted index whose identity a partial took last
    bool indexedAssociation = false;        // the last association ran the indexed passes
    std::vector<float> scaleScratch;        // filter bank output before it replaces its input
    std::vector<float> keepScratch;         // result of keepOnlyPartials
    std::vector<float> noiseCopy;           // noise before island removal
};
} // namespace vk

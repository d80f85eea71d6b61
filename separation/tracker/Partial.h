#pragma once

#include "separation/tracker/KalmanFilter.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vk
{
// One sinusoidal peak of a frame, and once associated, the current point of a track.
// freq is a position on the tracker's analysis axis divided by N/2; amp is in normalised dB.
class Partial
{
public:
    enum class State
    {
        alive,
        zombie, // lost for up to two frames: kept, so that the track may be found again
        dead
    };

    Partial() = default;
    Partial (const Partial&) = default;
    Partial& operator= (const Partial&) = default;

    // Takes the next identity from the process-wide counter.
    void genNewId();

    static bool freqLess (const Partial& a, const Partial& b) { return a.freq < b.freq; }
    static bool ampLess (const Partial& a, const Partial& b) { return a.amp < b.amp; }
    static bool idLess (const Partial& a, const Partial& b) { return a.id < b.id; }

    // Sorts by freqLess. The lists met here mostly come in that order already (the scan
    // emits its peaks by frequency, and each frame stores its list sorted), where a sort of
    // these large records is a costly no-op.
    static void sortByFreq (std::vector<Partial>* partials);

    static constexpr int64_t noId = -1;

    int peakIndex = 0;
    int leftIndex = 0;
    int rightIndex = 0;
    float freq = 0.0f;
    float amp = 0.0f;
    float peakHeight = 0.0f; // scratch of one detection pass
    int64_t id = noId;
    State state = State::alive;
    bool wasAlive = false;
    int64_t zombieAge = 0;
    int64_t age = 0;
    KalmanFilter kalmanFilter { 0.01f, 0.01f, 5.0f };
    float predictedFreq = 0.0f;

private:
    // The next free identity, shared by every tracker in the process (all channels and all
    // plug-in instances, possibly on several host threads), hence atomic. Never reset.
    static std::atomic<int64_t> nextId;
};
} // namespace vk

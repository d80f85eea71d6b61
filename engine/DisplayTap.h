#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

namespace vk
{
// Wait-free hand-off of one channel's display spectra (ketra, harmonic, output) from the audio
// thread to the editor: a triple buffer. The writer fills its own slot and swaps it with the
// shared middle slot in one atomic exchange; the reader swaps the middle slot with its own
// only when it holds something new. Neither side ever waits for the other, and the slots are
// part of the object, so nothing is ever resized while the other side may read (and
// constructing allocates nothing).
class DisplayTap
{
public:
    // Enough for every frame size up to 384 kHz; longer spectra are cut (the display stops at
    // 20 kHz anyway).
    static constexpr int maxBins = 8193;

    enum class Spectrum
    {
        ketra = 0,
        harmonic = 1,
        output = 2
    };
    static constexpr int numSpectra = 3;

    // Message thread: the editor turns the display analysis on while it is open.
    void setActive (bool shouldBeActive) noexcept { active.store (shouldBeActive, std::memory_order_relaxed); }
    // Any thread.
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }

    // Audio thread: the writer's slot, to fill before publish().
    float* getWriteBuffer (Spectrum which) noexcept { return slots[(std::size_t) back].data[(std::size_t) which].data(); }
    // Audio thread: hands the filled slot over with numBins values per spectrum (cut to maxBins).
    void publish (int numBins) noexcept;

    // One reader thread at a time (the editor's timer): copies the newest spectra if they are
    // new since the last call, resizing the vectors (which the reader owns) to their length.
    bool read (std::vector<float>* ketraOut, std::vector<float>* harmonicOut, std::vector<float>* outputOut);

private:
    struct Slot
    {
        std::array<std::array<float, maxBins>, numSpectra> data {};
        int numBins = 0;
    };

    static constexpr int indexMask = 3;
    static constexpr int newFlag = 4;

    std::array<Slot, 3> slots;
    std::atomic<int> middle { 1 };
    int back = 0;  // the writer's
    int front = 2; // the reader's
    std::atomic<bool> active { false };
};
} // namespace vk

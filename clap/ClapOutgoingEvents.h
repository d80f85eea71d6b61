#pragma once

#include <clap/events.h>

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace vk
{
// The plug-in's own parameter changes (the editor's) on their way to the host: queued by the
// thread the framework notifies on, handed out as CLAP events by process or flush. One writer,
// one reader, fixed storage: the audio thread neither locks nor allocates to read it. A full
// queue drops the newest change; the host then reads the value on its next rescan.
class ClapOutgoingEvents
{
public:
    enum class Kind : uint8_t
    {
        value,
        gestureBegin,
        gestureEnd
    };

    // Writer thread.
    bool push (Kind kind, clap_id id, double value) noexcept;

    // Reader thread: every queued change, in order, to the host's output queue.
    void sendTo (const clap_output_events& out) noexcept;

    // Reader thread (or while neither side runs): forgets what is queued.
    void clear() noexcept;

private:
    struct Item
    {
        Kind kind;
        clap_id id;
        double value;
    };
    static constexpr int capacity = 1024;
    juce::AbstractFifo fifo { capacity };
    std::array<Item, capacity> items {};
};
} // namespace vk

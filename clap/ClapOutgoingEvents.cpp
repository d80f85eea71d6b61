#include "clap/ClapOutgoingEvents.h"

namespace vk
{
bool ClapOutgoingEvents::push (Kind kind, clap_id id, double value) noexcept
{
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;
    items[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { kind, id, value };
    return true;
}

void ClapOutgoingEvents::sendTo (const clap_output_events& out) noexcept
{
    const auto send = [&out] (const Item& item)
    {
        if (item.kind == Kind::value)
        {
            clap_event_param_value event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = item.id;
            event.note_id = event.port_index = event.channel = event.key = -1;
            event.value = item.value;
            out.try_push (&out, &event.header);
        }
        else
        {
            clap_event_param_gesture event {};
            const uint16_t type = item.kind == Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
            event.param_id = item.id;
            out.try_push (&out, &event.header);
        }
    };

    const auto scope = fifo.read (fifo.getNumReady());
    for (int i = 0; i < scope.blockSize1; ++i)
        send (items[(size_t) (scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        send (items[(size_t) (scope.startIndex2 + i)]);
}

void ClapOutgoingEvents::clear() noexcept
{
    fifo.read (fifo.getNumReady());
}
} // namespace vk

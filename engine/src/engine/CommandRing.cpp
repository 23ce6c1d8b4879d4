// The single-producer single-consumer command ring and the event log.
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

bool Engine::push(const Command& command)
{
    // Both counters only count up and are reduced modulo the ring size just for indexing, so write
    // - read is the number of waiting commands, and a full ring never looks empty.
    const uint64_t write = writeCount.load(std::memory_order_relaxed);
    const uint64_t read = readCount.load(std::memory_order_acquire);
    if (write - read >= static_cast<uint64_t>(kCommandRingSize))
        return false;
    commandRing[write % kCommandRingSize] = command;
    // Published after the copy, so drainCommands, which loads this with acquire, sees a complete
    // command.
    writeCount.store(write + 1, std::memory_order_release);
    return true;
}

void Engine::drainCommands()
{
    uint64_t read = readCount.load(std::memory_order_relaxed);
    while (read != writeCount.load(std::memory_order_acquire))
    {
        const Command command = commandRing[read % kCommandRingSize];
        if (command.atSample > now)
            break; // later entries wait behind it, even when due
        apply(command);
        ++read;
        // Released once the slot has been copied out, since push may overwrite it from here on.
        readCount.store(read, std::memory_order_release);
    }
}

void Engine::logEvent(EventType type, int32_t block, int32_t other)
{
    // A full log keeps its oldest events and counts the newcomers.
    if (eventCount >= kEventLogSize)
    {
        ++droppedEvents;
        return;
    }
    EngineEvent& event = events[eventCount++];
    event.sample = now;
    event.tick = tick;
    event.type = type;
    event.block = block;
    event.other = other;
}

} // namespace veskmurl::dsp

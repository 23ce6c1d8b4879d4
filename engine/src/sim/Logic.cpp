// Logic blocks: toggle, pulse, counter and chance react to hits.
#include "sim/Simulation.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

// Turns a hit into a change of power. Toggle, counter and chance write the output that givesPower
// reads, then call recountPower so connected receivers see it. A pulse has no lasting output: it
// adds deadlines to its receivers through schedulePulse, at once or when fireDelayedPulses reaches
// the stored tick.
void Engine::triggerLogic(int slot)
{
    Node& node = nodes[slot];
    NodePower& power = node.power;
    switch (node.type)
    {
    case PowerToggle:
        node.params[ToggleParam::Logic] = node.params[ToggleParam::Logic] != 0.0 ? 0.0 : 1.0;
        logEvent(EventType::Logic, node.id, 0);
        recountPower();
        return;
    case PowerPulse:
    {
        logEvent(EventType::Logic, node.id, 0);
        const double seconds = node.params[PulseParam::Sync] != 0.0
            ? node.params[PulseParam::DelayBeats] * 60.0 / tempo
            : node.params[PulseParam::Delay];
        const int32_t delay = durationTicks(seconds);
        // Delayed pulses match on the exact tick and are checked before the particle step, so a
        // zero delay queued there would miss its tick. Half a beat at tempo 120 is 0.25 s, or 60
        // ticks.
        if (delay == 0)
        {
            schedulePulse(slot);
            return;
        }
        // With 16 pulses already waiting, a further one is dropped.
        if (power.delayedPulseCount < NodePower::kMaxDelayedPulses)
            power.delayedPulses[power.delayedPulseCount++] = tickAfter(tick, delay);
        return;
    }
    case PowerCounter:
    {
        logEvent(EventType::Logic, node.id, 0);
        const uint8_t previous = power.logicOutput;
        if (advanceCounter(slot) != previous)
            recountPower();
        return;
    }
    case PowerChance:
    {
        logEvent(EventType::Logic, node.id, 0);
        const uint8_t previous = power.logicOutput;
        const bool pass = rollChance(node);
        power.logicOutput = pass ? 1 : 0;
        logEvent(pass ? EventType::Pass : EventType::Block, node.id, 0);
        if (power.logicOutput != previous)
            recountPower();
        return;
    }
    default: return;
    }
}

int Engine::advanceCounter(int slot)
{
    Node& node = nodes[slot];
    NodePower& power = node.power;
    constexpr int64_t kMaxSteps = 16;
    constexpr int64_t kMaxRotation = 15;
    const int64_t steps = clampInt(roundToInt64(node.params[CounterParam::Steps]), 1, kMaxSteps);
    const int64_t hits = clampInt(roundToInt64(node.params[CounterParam::Hits]), 0, steps);
    const int64_t rotation = clampInt(roundToInt64(node.params[CounterParam::Rotate]), 0, kMaxRotation);
    const int64_t pattern = roundToInt64(node.params[CounterParam::Pattern]);
    // Lowering Steps can leave the stored position out of range: 12 with 8 steps becomes 4.
    const int64_t position = floorMod<int64_t>(power.counterPosition, steps);

    int out;
    // A negative pattern selects the even spread: 3 hits in 8 steps without rotation give
    // 1,0,0,1,0,0,1,0. Otherwise the pattern is a bit mask, so 5 turns on positions 0 and 2.
    if (pattern < 0)
        // Spreads `hits` evenly over `steps` (Bresenham-like), turned by `rotation`.
        out = (hits * ((position + rotation) % steps)) % steps < hits ? 1 : 0;
    else
        out = static_cast<int>((pattern >> position) & 1);

    power.logicOutput = static_cast<uint8_t>(out);
    power.counterPosition = static_cast<int32_t>((position + 1) % steps);
    return out;
}

} // namespace veskmurl::dsp

// The power model: who gives power, who receives it, and what a hit does to a receiver.
#include "sim/Simulation.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

// Keeps track of power from lasting givers and from timed hits. recountPower rebuilds inputCount
// from the connections and must run after a change to anything givesPower reads, as cutPower does.
// Hits and pulses instead append deadlines, which run out by themselves. powerSum adds both to
// beams and presses, and requestRefire marks blocks that should restart although they are already
// powered.
bool receivesPower(BlockKind kind)
{
    return kind == BlockKind::AudioSource || kind == BlockKind::PowerSource || kind == BlockKind::Gate;
}

// A pulse block is not a giver here, since it powers its receivers through deadlines.
bool givesPower(const Node& node)
{
    switch (node.type)
    {
    case PowerPower: return node.power.cutUntilTick == 0 && node.power.cutByBeam == 0;
    case PowerToggle: return node.params[ToggleParam::Logic] != 0.0;
    case PowerChance:
    case PowerCounter: return node.power.logicOutput == 1;
    default: return false;
    }
}

bool selfPowered(const Node& node)
{
    // Any type but the emitter is read with the laser's index, so the result has meaning for these
    // two only.
    const int param = node.type == PowerEmitter ? EmitterParam::SelfPoweredMode : LaserParam::SelfPoweredMode;
    return node.params[param] != 0.0;
}

/// Appends a power deadline `ticks` from now; a full list ignores it.
void appendDeadline(NodePower& power, int32_t now, int32_t ticks)
{
    if (power.deadlineCount < NodePower::kMaxDeadlines)
        power.deadlines[power.deadlineCount++] = tickAfter(now, ticks);
}

} // namespace

void Engine::recountPower()
{
    // The counts are cleared even when stopped, so connections give no power until playing resumes
    // and a recount runs.
    for (int i = 0; i < activeCount; ++i)
        nodes[activeSlots[i]].power.inputCount = 0;
    if (!playing)
        return;
    for (int i = 0; i < activeCount; ++i)
    {
        const int giver = activeSlots[i];
        if (!givesPower(nodes[giver]))
            continue;
        // Only blocks in use are ever connected, so the adjacency row lists the receivers.
        for (int w = 0; w < ConnectionGraph::kWordsPerRow; ++w)
            for (uint64_t bits = graph.adjacency[giver][w]; bits != 0; bits &= bits - 1)
            {
                // Bit 3 of word 1 is slot 67. The loop then clears the lowest set bit, so a
                // receiver is counted once per giver.
                const int k = w * 64 + __builtin_ctzll(bits);
                if (receivesPower(kindOf(nodes[k])))
                    ++nodes[k].power.inputCount;
            }
    }
}

int32_t Engine::powerSum(int slot) const
{
    const Node& node = nodes[slot];
    const NodePower& power = node.power;
    int32_t sum = power.inputCount + power.deadlineCount + power.beamHitCount + power.pressed;
    if (kindOf(node) == BlockKind::PowerSource)
        sum += node.emitter.controllerNote;
    return sum;
}

bool Engine::powerSourceOn(int slot) const
{
    return playing && (selfPowered(nodes[slot]) || powerSum(slot) > 0);
}

bool Engine::gateOpen(int slot) const
{
    const Node& node = nodes[slot];
    // Beams and presses do not open a gate. While stopped it counts as unpowered, so a plain gate
    // is closed and an inverted one open.
    const bool powered = playing && node.power.deadlineCount + node.power.inputCount > 0;
    return node.params[GateParam::Invert] != 0.0 ? !powered : powered;
}

bool Engine::stageKeepsParticles(int slot) const
{
    return playing && nodes[slot].params[StageParam::KeepParticles] != 0.0;
}

void Engine::requestRefire(int slot)
{
    Node& node = nodes[slot];
    NodePower& power = node.power;
    if (kindOf(node) == BlockKind::AudioSource)
    {
        // A connection, beam or press holds the sound steadily, so a new hit does not restart it
        // then.
        if (power.sounding != 0 && power.inputCount == 0 && power.beamHitCount == 0 && power.pressed == 0)
            power.refire = 1;
        return;
    }
    if (node.type != PowerEmitter && node.type != PowerLaser)
        return;
    // Already powered only by deadlines or beams: the new deadline restarts it.
    const bool onlyPassing = powerSum(slot) > 0 && power.inputCount == 0 && power.pressed == 0 && node.emitter.controllerNote == 0;
    if (onlyPassing && !selfPowered(node))
        power.refire = 1;
}

void Engine::hitBlock(int slot)
{
    if (kindOf(nodes[slot]) == BlockKind::Logic)
    {
        triggerLogic(slot);
        return;
    }
    // Must come before the new deadline is added. Otherwise the first hit on an unpowered emitter
    // would count itself as existing power and ask for a restart.
    requestRefire(slot);
    appendDeadline(nodes[slot].power, tick, kHitTicks);
}

void Engine::cutPower(int slot)
{
    logEvent(EventType::Logic, nodes[slot].id, 0);
    // A further hit during a cut replaces the end tick, so the cut lasts 36 ticks from the latest
    // hit.
    nodes[slot].power.cutUntilTick = tickAfter(tick, kHitTicks);
    recountPower();
}

void Engine::schedulePulse(int slot)
{
    const Node& pulse = nodes[slot];
    // A quarter beat at tempo 120 is 0.125 s, or 30 ticks.
    const double seconds = pulse.params[PulseParam::Sync] != 0.0
        ? pulse.params[PulseParam::PulseBeats] * 60.0 / tempo
        : pulse.params[PulseParam::PulseLength];
    // A pulse powers its receivers for at least one tick.
    const int32_t ticks = durationTicks(seconds);
    const int32_t length = ticks > 1 ? ticks : 1;
    for (int i = 0; i < activeCount; ++i)
    {
        const int k = activeSlots[i];
        if (!graph.connected(slot, k) || !receivesPower(kindOf(nodes[k])))
            continue;
        requestRefire(k);
        appendDeadline(nodes[k].power, tick, length);
    }
}

} // namespace veskmurl::dsp

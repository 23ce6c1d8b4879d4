// Transport, world power, relinking and reset.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

int64_t Engine::sampleOfTick(int32_t k) const
{
    // Ticks fall on whole samples; the 64-bit product keeps hours of ticks exact.
    const int64_t ticks = static_cast<int64_t>(k) - static_cast<int64_t>(anchorTick);
    return anchorSample + (ticks * sampleRate) / 240;
}

void Engine::setTempo(const Command& c)
{
    const double previous = tempo;
    tempo = clampValue(c.value, 20.0, 400.0);
    if (tempo != previous)
    {
        const int sync = findParamIndex(FxStereoDelay, "sync");
        for (int i = 0; i < activeCount; ++i)
        {
            const int slot = activeSlots[i];
            if (nodes[slot].type == FxStereoDelay && sync >= 0 && nodes[slot].params[sync] != 0.0)
                refreshNode(slot);
        }
    }
    if (c.y != 0.0 && c.x >= 0.0)
    {
        anchorSample = now;
        anchorTick = tick;
        restartTransport(c.x);
    }
    if (c.x >= 0.0)
    {
        const double toBoundary = static_cast<double>(sampleOfTick(tick) - now);
        beatAtTick = c.x + toBoundary / sampleRate * tempo / 60.0;
    }
    applyToInners(c);
}

void Engine::worldPower(const Command& c)
{
    const bool play = c.value != 0.0;
    if (c.value == 0.0 && c.x == 0.0)
    {
        particleCount = 0;
        Command stop;
        stop.type = CommandType::WorldPower;
        applyToInners(stop);
    }
    if (play == playing)
        return;
    playing = play;
    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        NodePower& power = nodes[slot].power;
        if (play)
        {
            power.counterPosition = 0;
            power.logicOutput = 0;
        }
        else
        {
            power.deadlineCount = 0;
            power.delayedPulseCount = 0;
            if (nodes[slot].type == PowerLaser || nodes[slot].type == PowerSoundLaser)
                clearBeamHits(slot);
        }
    }
    recountPower();
}

void Engine::relink(const Command& c)
{
    // The other id must be an exact int32; anything else names no block.
    const double other = c.value;
    if (!(other >= -2147483648.0 && other < 2147483648.0))
        return;
    const int a = findSlot(c.id);
    const int b = findSlot(saturatingTrunc<int32_t>(other));
    if (a < 0 || b < 0 || !setConnectionOrder(a, b))
        return;
    buildChains(pendingChains);
    chainsChanged = true;
}

void Engine::resetCommand(const Command& c)
{
    if (c.id != 0)
    {
        const int slot = findSlot(c.id);
        if (slot < 0)
            return;
        nodes[slot].power.counterPosition = 0;
        nodes[slot].power.logicOutput = 0;
        recountPower();
        return;
    }
    particleCount = 0;
    Command reset;
    reset.type = CommandType::Reset;
    applyToInners(reset);
}

} // namespace veskmurl::dsp

// Transport, world power, relinking and reset.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

int64_t Engine::sampleOfTick(int32_t k) const
{
    // Ticks fall on whole samples. Tick numbers wrap like the 32-bit counter, so the distance to
    // the anchor is a wrapping difference; advanceTick keeps it far below 2^31.
    const auto ticks = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(k) - static_cast<uint32_t>(anchorTick)));
    return anchorSample + (ticks * sampleRate) / 240;
}

void Engine::advanceTick()
{
    tick = static_cast<int32_t>(static_cast<uint32_t>(tick) + 1u);
    // Moving the anchor forward keeps the tick distance small for any run length. It moves only
    // to a tick that falls exactly on a sample, so every later tick keeps its sample.
    constexpr uint32_t kAnchorDistance = 1u << 30;
    const uint32_t distance = static_cast<uint32_t>(tick) - static_cast<uint32_t>(anchorTick);
    if (distance >= kAnchorDistance && (static_cast<int64_t>(distance) * sampleRate) % 240 == 0)
    {
        anchorSample = sampleOfTick(tick);
        anchorTick = tick;
    }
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

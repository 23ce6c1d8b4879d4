// The simulation tick: its fixed step order and the steps that only move deadlines.
#include "sim/Simulation.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

// Advances the world by one tick in an order the steps rely on. Old deadlines go before delayed
// pulses add new ones, so even a pulse of one tick is seen by the later steps. updateSources
// follows the particle step, so audio sources react to hits of the same tick, while emitters and
// lasers, stepped earlier, see them in the next.
void Engine::simulateTick()
{
    const double tickTempo = tempo;
    applyLfos();
    releaseLostControllerNotes();
    expireDeadlines();
    fireDelayedPulses();
    stepEmitters();
    if (playing)
        rotatePrisms();
    stepSoundLasers();
    updateLasers();
    stepParticles();
    expireCuts();
    updateSources();
    stepArpeggiators();
    // One tick is 1/240 s: the beat advances by the tempo that held when the tick began.
    beatAtTick += tickTempo / 60.0 / 240.0;
}

void Engine::releaseLostControllerNotes()
{
    for (int i = 0; i < activeCount; ++i)
    {
        NodeEmitter& notes = nodes[activeSlots[i]].emitter;
        if (notes.controllerNote == 0)
            continue;
        const int slot = activeSlots[i];
        bool held = false;
        for (int k = 0; k < activeCount && !held; ++k)
        {
            const int other = activeSlots[k];
            held = kindOf(nodes[other]) == BlockKind::Controller && graph.connected(slot, other);
        }
        // Clearing controllerNote also removes its share of powerSum, so a disconnected emitter or
        // laser does not stay powered by a lost note.
        if (!held)
        {
            notes.heldNoteCount = 0;
            notes.controllerNote = 0;
        }
    }
}

void Engine::expireDeadlines()
{
    for (int i = 0; i < activeCount; ++i)
    {
        NodePower& power = nodes[activeSlots[i]].power;
        int kept = 0;
        // A hit at tick 100 stores 136 and counts through tick 135. Equality works across the
        // counter's wrap, but relies on this step running for each tick number.
        for (int d = 0; d < power.deadlineCount; ++d)
            if (power.deadlines[d] != tick)
                power.deadlines[kept++] = power.deadlines[d];
        power.deadlineCount = kept;
    }
}

void Engine::fireDelayedPulses()
{
    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        NodePower& power = nodes[slot].power;
        if (power.delayedPulseCount == 0)
            continue;
        int kept = 0, due = 0;
        for (int d = 0; d < power.delayedPulseCount; ++d)
        {
            if (power.delayedPulses[d] == tick)
                ++due;
            else
                power.delayedPulses[kept++] = power.delayedPulses[d];
        }
        power.delayedPulseCount = kept;
        // Pulses due on the same tick fire separately and add a deadline each.
        for (int n = 0; n < due; ++n)
            schedulePulse(slot);
    }
}

void Engine::expireCuts()
{
    bool any = false;
    for (int i = 0; i < activeCount; ++i)
    {
        NodePower& power = nodes[activeSlots[i]].power;
        // Zero means not cut, so it is ruled out before the wrapping comparison.
        if (nodes[activeSlots[i]].type == PowerPower && power.cutUntilTick != 0 && !tickBefore(tick, power.cutUntilTick))
        {
            power.cutUntilTick = 0;
            any = true;
        }
    }
    if (any)
        recountPower();
}

} // namespace veskmurl::dsp

// Audio sources follow their power (gate on, gate off, restart on a new hit), and the transport
// restart that clears the world.
#include "sim/Simulation.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

void Engine::updateSources()
{
    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        Node& node = nodes[slot];
        if (kindOf(node) != BlockKind::AudioSource)
            continue;
        NodePower& power = node.power;
        const bool powered = power.inputCount + power.deadlineCount + power.beamHitCount + power.pressed >= 1;

        if (power.refire != 0)
        {
            power.refire = 0;
            if (powered && power.sounding != 0)
            {
                retriggerSource(slot);
                continue;
            }
        }
        if (powered == (power.sounding != 0))
            continue;
        power.sounding = powered ? 1 : 0;

        if (node.type == SourceStage)
        {
            logEvent(powered ? EventType::GateOn : EventType::GateOff, node.id, 0);
            Engine* inner = isInner || node.poolSlot < 0 ? nullptr : innerEngines[node.poolSlot];
            if (inner != nullptr)
            {
                // An unpowered stage stops its inner world and, unless it keeps them, its particles.
                Command world;
                world.type = CommandType::WorldPower;
                world.value = powered ? 1.0 : 0.0;
                world.x = stageKeepsParticles(slot) ? 1.0 : 0.0;
                world.atSample = -1;
                applyInto(*inner, world);
            }
        }
        else if (isNoteDriven(slot))
        {
            retriggerNotes(slot, powered, false);
        }
        else if (powered)
        {
            // The power voice: monophonic, the source's own pitch, its envelope, no glide.
            startVoice(slot, 0, -1, false, 0.0, true, 0, 0.0);
        }
        else
        {
            releaseVoice(slot, 0, -1, 0);
        }
    }
}

void Engine::restartTransport(double beat)
{
    particleCount = 0;
    // Emitters resume as if the beat just before the restart had been their last slot.
    constexpr double kJustBefore = 0.000001;
    for (int i = 0; i < activeCount; ++i)
    {
        Node& node = nodes[activeSlots[i]];
        NodePower& power = node.power;
        power.deadlineCount = 0;
        power.delayedPulseCount = 0;
        power.counterPosition = 0;
        power.logicOutput = 0;
        node.laser.on = 0;
        if (node.type == PowerEmitter)
        {
            node.emitter.lastBeatSlot = emitterBeatSlot(node, beat - kJustBefore);
            node.emitter.tickCounter = 0;
        }
    }
    recountPower();
    updateSources();
}

} // namespace veskmurl::dsp

// Lasers and sound-lasers: when they shine, where they point, and what their beams touch.
#include "sim/Simulation.h"
#include "veskmurl/Engine.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

// Decides each tick which lasers shine, turns them, casts their beams and passes the effects on to
// the blocks touched. stepSoundLasers turns a followed audio level into an on flag with a hold
// time, and updateLasers reads that flag where a plain laser asks for power. Each laser keeps the
// set of blocks it touched last tick; comparing it with the new set yields hit events and keeps
// beamHitCount equal to the number of beams on a block. Cuts are gathered over all lasers, and
// power is recounted at the end if they changed.
constexpr double kSilenceDb = -120.0;   // level reading of silence
constexpr double kQuietestLevel = 0.000001;
constexpr double kLog10Of2 = 0.3010299956639812;
constexpr double kLongestHoldSeconds = 10.0;
constexpr double kShortestTurnBeats = 0.25;

bool isLaser(const Node& node) { return node.type == PowerLaser || node.type == PowerSoundLaser; }

// The owner table must name this slot too; a tap index in range is not proof of ownership.
bool holdsTap(const Engine& engine, int slot)
{
    const int16_t tap = engine.nodes[slot].poolSlot;
    return tap >= 0 && tap < kListenerTaps && engine.listenerTapOwners[tap] == slot;
}

} // namespace

void Engine::stepSoundLasers()
{
    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        Node& node = nodes[slot];
        if (node.type != PowerSoundLaser)
            continue;
        NodeSoundLaser& listener = node.soundLaser;
        const double level = listener.level;
        // This is 20 * log10(level), built from log2: a level of 0.5 gives -1 * 0.30103 * 20,
        // about -6 dB. The cutoff of 0.000001 is itself -120 dB, so the reading does not jump
        // there.
        const double db = level > kQuietestLevel ? portableLog2(level) * kLog10Of2 * 20.0 : kSilenceDb;
        bool triggered = false;
        // Without a tap there is no trigger, even when inverted, where silence would otherwise
        // count as one.
        if (holdsTap(*this, slot))
        {
            const double threshold = node.params[SoundLaserParam::Threshold];
            triggered = node.params[SoundLaserParam::Invert] != 0.0 ? !(db > threshold) : db > threshold;
        }
        if (triggered)
        {
            const double hold = clampValue(finiteOrZero(node.params[SoundLaserParam::Hold]), 0.0, kLongestHoldSeconds);
            // Each triggered tick moves the deadline on, so the hold runs from the last trigger,
            // not the first.
            listener.holdUntilTick = tickAfter(tick, roundToInt32(hold * kTicksPerSecond));
            listener.on = 1;
        }
        else
        {
            listener.on = tickBefore(tick, listener.holdUntilTick) ? 1 : 0;
        }
        listener.levelDb = static_cast<float>(db);
        listener.onMonitor = listener.on != 0 ? 1.0f : 0.0f;
    }
}

void Engine::updateLasers()
{
    beamCount = 0;
    // castLasers rebuilds its candidate list while this is false. The flag is raised after the
    // first cast so later lasers share the list, and lowered again at the end so that no list
    // outlives this call.
    tickScratch.beamCandidatesReady = false;
    SlotSet wasCut;
    for (int i = 0; i < activeCount; ++i)
    {
        // Last tick's cuts are remembered before the flags are cleared, for the comparison at the
        // end.
        NodePower& power = nodes[activeSlots[i]].power;
        if (power.cutByBeam != 0)
            wasCut.set(activeSlots[i]);
        power.cutByBeam = 0;
    }

    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        Node& node = nodes[slot];
        if (!isLaser(node))
            continue;
        NodeLaser& laser = node.laser;
        const bool sound = node.type == PowerSoundLaser;
        const bool powered = sound ? playing && node.soundLaser.on != 0 : powerSourceOn(slot);
        if (!powered)
        {
            // A refire request that arrives without power is dropped, not kept for when power
            // returns.
            node.power.refire = 0;
            laser.on = 0;
            if (!laser.hits.empty() || laser.beamActive != 0)
                clearBeamHits(slot);
            continue;
        }

        const bool rehit = node.power.refire != 0;
        node.power.refire = 0;
        const bool synced = !sound && node.params[LaserParam::Sync] != 0.0;
        const int32_t sum = sound ? 0 : powerSum(slot);
        // Shining on self-power alone (or as a sound-laser) counts as off: no turning, no restart.
        if (!synced && sum <= 0)
        {
            // The beam is still cast below; beamActive, not this flag, tells whether it shines.
            laser.on = 0;
        }
        else
        {
            // This is the moment of turning on. A synced laser starts counting beats from here,
            // while a free-running one jumps back to its base angle.
            if (laser.on == 0 && !sound && node.params[LaserParam::Restart] != 0.0)
            {
                laser.beatAtTurnOn = beatAtTick;
                if (!synced)
                    node.params[LaserParam::Angle] = laser.baseAngle;
            }
            laser.on = 1;
        }

        double& angle = node.params[LaserParam::Angle];
        if (synced)
        {
            // One full turn every |turnBeats| beats, from the base angle, kept in -270..90.
            const double turnBeats = node.params[LaserParam::TurnBeats];
            const double beats = node.params[LaserParam::Restart] != 0.0 ? beatAtTick - laser.beatAtTurnOn : beatAtTick;
            const double magnitude = std::fabs(turnBeats);
            double q = 360.0 * beats / (magnitude > kShortestTurnBeats ? magnitude : kShortestTurnBeats);
            if (turnBeats < 0.0)
                q = -q;
            // With turnBeats 4 and base angle 0, one beat gives q = 90; 360 mod 360 is 0, raised
            // to 360, so the angle is 90. Two beats give 450 mod 360 = 90, so -180. fmod keeps the
            // sign of its input, so backward turns need the added 360 as well.
            double e = std::fmod(q + laser.baseAngle + 270.0, 360.0);
            if (e <= 0.0)
                e += 360.0;
            angle = e - 270.0;
        }
        else if (!sound && sum > 0 && roundToInt64(node.params[LaserParam::Rotate]) != 0)
        {
            angle = rotateAngle(angle, node.params[LaserParam::Rotate]);
        }

        SlotSet hits;
        double fraction = 1.0;
        const double length = node.params[LaserParam::Range] / 15.0; // `range` is in pixels of 15 per grid unit
        castLasers(slot, angle, length, hits, fraction);
        tickScratch.beamCandidatesReady = true;

        // Flags are only raised here, so a block stays cut if any one of the lasers touches it.
        for (int k = 0; k < activeCount; ++k)
        {
            const int other = activeSlots[k];
            if (hits.test(other) && cutsByHits(nodes[other]))
                nodes[other].power.cutByBeam = 1;
        }

        for (int k = 0; k < activeCount; ++k)
        {
            const int other = activeSlots[k];
            if (!hits.test(other))
                continue;
            // laser.hits still holds last tick's set, so a steady beam reports a block once, until
            // it leaves or the laser is refired.
            const bool fresh = !laser.hits.test(other);
            if (!fresh && !rehit)
                continue;
            Node& target = nodes[other];
            logEvent(EventType::Hit, target.id, node.id);
            if (cutsByHits(target))
                logEvent(EventType::Logic, target.id, 0);
            else if (kindOf(target) == BlockKind::Logic)
                triggerLogic(other);
            // Only a new touch raises the count, even during a refire; otherwise the single
            // decrement on leaving would not balance it.
            if (fresh)
                ++target.power.beamHitCount;
            // Refire restarts only what the beam already held; a block it reaches now is a new hit.
            if (!rehit || fresh)
                continue;
            NodePower& power = target.power;
            if (kindOf(target) == BlockKind::AudioSource)
            {
                if (power.sounding != 0 && power.inputCount == 0 && power.pressed == 0)
                    power.refire = 1;
            }
            else if (target.type == PowerEmitter || target.type == PowerLaser)
            {
                // The two types keep this mode at different parameter indices. A laser later in
                // the active list sees the request during this same pass; an earlier one has
                // already had its turn.
                const int selfParam = target.type == PowerEmitter ? EmitterParam::SelfPoweredMode : LaserParam::SelfPoweredMode;
                if (power.inputCount == 0 && power.pressed == 0 && target.emitter.controllerNote == 0
                    && target.params[selfParam] == 0.0)
                    power.refire = 1;
            }
        }

        // Every count raised while the beam touched a block is lowered when it leaves.
        for (int k = 0; k < activeCount; ++k)
        {
            const int other = activeSlots[k];
            if (laser.hits.test(other) && !hits.test(other) && nodes[other].power.beamHitCount > 0)
                --nodes[other].power.beamHitCount;
        }

        // The old set may be replaced only now, after both the hit loop and the leave loop have
        // compared against it.
        laser.hits = hits;
        laser.beamActive = 1;
        // A range of 150 is a length of 10; a first blocker at fraction 0.4 leaves 4.
        laser.beamLength = fraction * length;
    }

    tickScratch.beamCandidatesReady = false;
    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        // A block cut by a different laser than last tick is no change. One recount covers all
        // blocks, so the first difference ends the search.
        if (wasCut.test(slot) != (nodes[slot].power.cutByBeam != 0))
        {
            recountPower();
            break;
        }
    }
}

} // namespace veskmurl::dsp

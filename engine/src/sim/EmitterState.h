#pragma once
// Emitter, laser and sound-laser state of one block. The controller notes of NodeEmitter serve
// lasers too. Refire requests live in NodePower.
#include "dsp/Biquad.h"
#include "engine/SlotSet.h"

#include <cstdint>
#include <limits>

namespace veskmurl::dsp {

struct NodeEmitter
{
    static constexpr int kMaxHeldNotes = 16;

    int32_t tickCounter = 0;
    int64_t lastBeatSlot = std::numeric_limits<int64_t>::min(); // none
    uint8_t fireNow = 0;                 // a controller note asks for a particle now
    uint8_t heldNotes[kMaxHeldNotes] {}; // notes held by connected controllers
    int32_t heldNoteCount = 0;
    uint8_t controllerNote = 0;          // heldNoteCount > 0
};

struct NodeLaser
{
    uint8_t on = 0;
    double baseAngle = 0.0;   // the `angle` last set by a command; rotation moves the parameter
    double beatAtTurnOn = 0.0;
    SlotSet hits;             // blocks the beam touches
    uint8_t beamActive = 0;
    double beamLength = 0.0;  // first segment, for drawing
};

struct NodeSoundLaser
{
    double level = 0.0;         // peak follower of the chains it listens to
    int32_t holdUntilTick = 0;
    uint8_t on = 0;
    float levelDb = 0.0f;       // for the monitors
    float onMonitor = 0.0f;
    BiquadSection band[2];      // listening band, set by the refresh
};

} // namespace veskmurl::dsp

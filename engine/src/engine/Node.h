#pragma once
// One block of an engine (512 per engine, indexed by slot). Each area of the engine keeps its
// state in its own sub-record.
#include "dsp/NodeDsp.h"
#include "dsp/SampleState.h"
#include "mod/LfoState.h"
#include "notes/NoteState.h"
#include "notes/Voice.h"
#include "sim/EmitterState.h"
#include "sim/PowerState.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Maths.h"

#include <cstdint>

namespace veskmurl::dsp {

struct Node
{
    bool inUse = false;
    int32_t id = 0;     // never 0 for a block in use
    uint16_t type = 0;  // catalogue type number
    double x = 0.0, y = 0.0;
    uint64_t serial = 0;
    double params[kMaxParams] {};

    NodePower power;
    NodeEmitter emitter;
    NodeLaser laser;
    NodeSoundLaser soundLaser;
    NodeLfo lfo;
    Voice voices[kVoicesPerNode];
    NodeNotes notes;
    NodeSample sample;
    Pcg32 rng;
    NodeDsp dsp;

    bool hasImpulse = false;
    float monitor[4] {};
    int16_t poolSlot = -1;
    int64_t addedAt = 0;
    uint8_t changedParam = 255;

    // Removed from the world but still rendered by a running fade-out of its chain; the slot is
    // released and reset when no chain being rendered names it any more.
    bool retiring = false;
};

constexpr int kMaxNodes = 512;

} // namespace veskmurl::dsp

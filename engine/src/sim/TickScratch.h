#pragma once
// Work lists of one simulation tick, kept in the engine so the tick never allocates.
#include "sim/CandidateGrid.h"
#include "sim/Particle.h"

#include <cstdint>

namespace veskmurl::dsp {

struct SplitEntry
{
    int16_t prism = -1; // node slot
    double speed = 0.0;
    int32_t life = 0;
};

struct TickScratch
{
    static constexpr int kMaxSplits = 256;

    int16_t emitterHits[kMaxParticles] {}; // emitter slots hit this tick, at most one per particle
    int32_t emitterHitCount = 0;
    SplitEntry splits[kMaxSplits];
    int32_t splitCount = 0;

    // The blocks the particle step or the beams may meet, and the particle step's grid over them.
    Candidate candidates[kMaxNodes];
    CandidateGrid grid;
    // Beams: blockers at [0, beamBlockerCount), blocks they touch at [beamTouchedFirst, end).
    // Valid only inside one updateLasers, while no block moves.
    bool beamCandidatesReady = false;
    int32_t beamBlockerCount = 0;
    int32_t beamTouchedFirst = kMaxNodes;
};

} // namespace veskmurl::dsp

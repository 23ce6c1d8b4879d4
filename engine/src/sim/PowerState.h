#pragma once
// Power and logic state of one block: who powers it, for how long, and what its logic holds.
#include <cstdint>

namespace veskmurl::dsp {

struct NodePower
{
    static constexpr int kMaxDeadlines = 64;
    static constexpr int kMaxDelayedPulses = 16;

    int32_t inputCount = 0;              // connected givers that give power now
    int32_t deadlineCount = 0;
    int32_t deadlines[kMaxDeadlines] {}; // tick numbers; powered while any is held
    int32_t delayedPulseCount = 0;
    int32_t delayedPulses[kMaxDelayedPulses] {};
    int32_t beamHitCount = 0;            // lasers touching the block now
    int32_t pressed = 0;                 // Press command, audio and power sources
    uint8_t refire = 0;                  // sources, emitters, lasers: restart at the next chance
    uint8_t sounding = 0;                // audio source gated on by power
    int32_t cutUntilTick = 0;            // power.power: 0 when not cut
    uint8_t cutByBeam = 0;
    int32_t counterPosition = 0;         // power.counter
    uint8_t logicOutput = 0;             // power.counter, power.chance
};

} // namespace veskmurl::dsp

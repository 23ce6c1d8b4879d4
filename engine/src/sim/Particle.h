#pragma once
// A particle of the simulation world (4,096 per engine, kept packed in creation order).
#include <cstdint>

namespace veskmurl::dsp {

struct Particle
{
    double x = 0.0, y = 0.0;   // position in grid units
    double vx = 0.0, vy = 0.0; // displacement per tick
    int32_t life = 0;          // ticks left
    float size = 0.0f;         // 2 to 3, for drawing only
    uint8_t fresh = 0;         // created in this tick: skips the emitter and prism tests once
};

constexpr int kMaxParticles = 4096;

} // namespace veskmurl::dsp

#pragma once
// A particle of the simulation world (4,096 per engine).
#include <cstdint>

namespace veskmurl::dsp {

struct Particle
{
    double x = 0.0, y = 0.0;   // position in grid units
    double vx = 0.0, vy = 0.0; // velocity in grid units per tick
    int32_t ticksLeft = 0;
    double size = 0.0;
    uint8_t fresh = 0;         // spawned in this tick
};

constexpr int kMaxParticles = 4096;

} // namespace veskmurl::dsp

#pragma once
// One straight segment of a laser beam; the beam pool is rebuilt every tick.
#include <cstdint>

namespace veskmurl::dsp {

struct Beam
{
    int32_t laser = 0; // id of the laser or sound-laser that cast it
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

constexpr int kMaxBeams = 1024;

} // namespace veskmurl::dsp

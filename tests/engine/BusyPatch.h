#pragma once
// A busy self-playing patch for the allocation test and the render benchmark: a ring of
// emitters firing inwards fast enough to keep the particle pool near full, prisms and voids in
// the middle, powered lasers turning through prism fans, and sources, logic blocks and gates for
// the particles and beams to play. Uses only the engine's public commands.
#include "CommandBuilders.h"
#include "veskmurl/Engine.h"
#include "sim/Params.h"

#include <cmath>

namespace veskmurl::dsp::busy {

/// Fills `engine` with the patch; returns the number of blocks added.
inline int buildBusyPatch(Engine& engine)
{
    constexpr double kPi = 3.141592653589793;
    int32_t id = 1;
    int count = 0;
    auto put = [&](uint16_t type, double x, double y) {
        engine.apply(harness::add(id, type, x, y));
        ++count;
        return id++;
    };

    // 64 emitters on a circle of radius 60, aimed at the middle, four ticks apart.
    constexpr int kEmitters = 64;
    for (int i = 0; i < kEmitters; ++i)
    {
        const double a = 2.0 * kPi * i / kEmitters;
        const int32_t e = put(PowerEmitter, 60.0 * std::cos(a), 60.0 * std::sin(a));
        engine.apply(harness::setParam(e, EmitterParam::Angle, a * 180.0 / kPi + 180.0 + (i % 7) - 3.0));
        engine.apply(harness::setParam(e, EmitterParam::SelfPoweredMode, 1.0));
        engine.apply(harness::setParam(e, EmitterParam::Rate, 1.0 + (i % 3)));
        engine.apply(harness::setParam(e, EmitterParam::Speed, 2.0 + (i % 4)));
        engine.apply(harness::setParam(e, EmitterParam::Range, 2000.0));
        if (i % 4 == 0)
        {
            engine.apply(harness::setParam(e, EmitterParam::Sync, 1.0));
            engine.apply(harness::setParam(e, EmitterParam::Division, 0.0625));
        }
    }

    // A field of sources with their power and logic, hit by particles and beams.
    for (int gx = -3; gx <= 3; ++gx)
        for (int gy = -3; gy <= 3; ++gy)
        {
            const double x = gx * 12.0, y = gy * 12.0;
            const int cell = (gx + 3) * 7 + (gy + 3);
            switch (cell % 6)
            {
            case 0:
                put(SourceTone, x, y);
                put(PowerPulse, x + 3.0, y);
                break;
            case 1:
                put(SourceTone, x, y);
                put(PowerCounter, x + 3.0, y);
                break;
            case 2:
                put(SourceNoise, x, y);
                put(PowerChance, x + 3.0, y);
                break;
            case 3:
            {
                put(SourceTone, x, y);
                const int32_t p = put(PowerPower, x + 3.0, y);
                engine.apply(harness::setParam(p, PowerParam::CutByHits, 1.0));
                break;
            }
            case 4:
            {
                const int32_t prism = put(PowerPrism, x, y);
                engine.apply(harness::setParam(prism, PrismParam::Streams, 3.0));
                engine.apply(harness::setParam(prism, PrismParam::Rotate, 100.0 + cell));
                break;
            }
            default:
                put(PowerToggle, x, y);
                put(PowerGate, x + 3.0, y);
                put(SourceTone, x + 5.0, y + 3.0);
                break;
            }
        }

    // Voids at the rim keep particles from leaving for ever.
    for (int i = 0; i < 16; ++i)
    {
        const double a = 2.0 * kPi * (i + 0.5) / 16;
        put(PowerVoid, 75.0 * std::cos(a), 75.0 * std::sin(a));
    }

    // Eight turning lasers, powered, with long beams through the prism field.
    for (int i = 0; i < 8; ++i)
    {
        const double a = 2.0 * kPi * i / 8;
        const double x = 45.0 * std::cos(a), y = 45.0 * std::sin(a);
        const int32_t laser = put(PowerLaser, x, y);
        engine.apply(harness::setParam(laser, LaserParam::Angle, -90.0 + 45.0 * i));
        engine.apply(harness::setParam(laser, LaserParam::Range, 1200.0));
        engine.apply(harness::setParam(laser, LaserParam::Rotate, 40.0 + 10.0 * i));
        put(PowerPower, x + 3.0, y);
    }

    // Sound-lasers listening to the live input.
    for (int i = 0; i < 4; ++i)
    {
        const double x = -20.0 + 13.0 * i, y = 55.0;
        put(SourceAudioIn, x, y);
        const int32_t listener = put(PowerSoundLaser, x + 3.0, y);
        engine.apply(harness::setParam(listener, SoundLaserParam::Range, 900.0));
    }
    return count;
}

} // namespace veskmurl::dsp::busy
